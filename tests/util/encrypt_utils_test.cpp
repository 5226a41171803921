/*
 * Exercises the DES, AES and RSA helpers of EncryptUtils by round trips, by exchanging data with
 * the openssl command line, and by tables of bad input that must end in CryptoError. The DES and
 * AES tests are self-contained and pass text keys straight in. The RSA tests share one key pair
 * made once per suite: the tool writes key.pem, its text dump is parsed into s_parts, and Xml
 * rebuilds from those bytes whichever key form a test needs. The comparison and RSA tests
 * therefore need an openssl program that RunProcess can start.
 */
#include "util/encrypt_utils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "util/util.h"

namespace {

using Tessel::CryptoError;
using Tessel::EncryptUtils;
using tessel_test::RunProcess;
using Bytes = std::vector<uint8_t>;

// The length comes from the view, not from a terminator, so zero bytes inside captured tool output
// are kept.
Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Gives the same bytes on every run: 7, 138, 13 and so on. Because 131 is odd, all 256 byte values
// occur before the pattern repeats, so no short stretch of the data looks like another. Size 0
// gives an empty vector.
Bytes Sample(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return bytes;
}

// Encodes the key parts for the XML form, three bytes to four characters. The bytes 01 00 01 make
// the group 0x010001, whose 6-bit pieces 0, 16, 0, 1 give "AQAB".
std::string Base64(const Bytes& bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The first byte sits in the top of 24 bits; bytes beyond the end are left as zero bits,
        // as the padded form requires. A lone 01 gives 0x010000 and so "AQ==".
        uint32_t group = uint32_t{bytes[i]} << 16;
        if (i + 1 < bytes.size())
            group |= uint32_t{bytes[i + 1]} << 8;
        if (i + 2 < bytes.size())
            group |= bytes[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        // The last two characters become '=' when the byte that would fill them does not exist:
        // two for a one-byte tail, one for a two-byte tail.
        text += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

std::string Read(const tessel_test::TempDir& dir, std::string_view name) {
    return dir.Read(name);
}

TEST(EncryptUtilsTest, DesRoundTripsWithAFullPaddingBlock) {
    // 0, 8 and 1000 are multiples of the 8-byte block, while 1, 7 and 9 fall to either side of
    // one.
    for (size_t size : {0, 1, 7, 8, 9, 1000}) {
        SCOPED_TRACE(size);
        Bytes plain = Sample(size);
        Bytes sealed = EncryptUtils::DESEncrypt(plain, "k3y!Text", "iv-Text8");
        // Padding adds 1 to 8 bytes, so a whole number of blocks still grows by one: 7 gives 8,
        // but 8 gives 16 and 0 gives 8.
        EXPECT_EQ(sealed.size(), (size / 8 + 1) * 8);
        EXPECT_EQ(EncryptUtils::DESDecrypt(sealed, "k3y!Text", "iv-Text8"), plain);
    }
}

TEST(EncryptUtilsTest, AesEcbPadsAndEnciphersEqualBlocksAlike) {
    // The phrase is exactly 16 bytes, two blanks included, so the text is two identical AES
    // blocks. Changing its length would shift the blocks and break the comparisons below.
    Bytes twoEqualBlocks = ToBytes("sixteen  bytes!!sixteen  bytes!!");
    Bytes sealed = EncryptUtils::AESEncrypt(
        Bytes(twoEqualBlocks.begin(), twoEqualBlocks.begin() + 16), "0123456789abcdef");
    EXPECT_EQ(sealed.size(), 32u);
    Bytes doubled = EncryptUtils::AESEncrypt(twoEqualBlocks, "0123456789abcdef");
    ASSERT_EQ(doubled.size(), 48u);
    // ECB enciphers each block by itself, with no chaining, so equal input blocks give equal
    // output blocks. A chained mode would fail here.
    EXPECT_TRUE(std::equal(doubled.begin(), doubled.begin() + 16, doubled.begin() + 16));
    EXPECT_TRUE(std::equal(sealed.begin(), sealed.begin() + 16, doubled.begin()));

    // Keys of 16, 24 and 32 bytes select AES-128, AES-192 and AES-256. The 100-byte sample ends 4
    // bytes into its seventh block, so 12 padding bytes have to be removed again.
    for (std::string key :
         {"0123456789abcdef", "0123456789abcdef01234567", "0123456789abcdef0123456789abcdef"}) {
        SCOPED_TRACE(key.size());
        Bytes plain = Sample(100);
        EXPECT_EQ(EncryptUtils::AESDecrypt(EncryptUtils::AESEncrypt(plain, key), key), plain);
    }
}

// The command-line tool of the cipher library is an independent implementation of the framing
// (padding, IV handling): both directions must agree with it byte for byte.
TEST(EncryptUtilsTest, AgreesWithTheOpensslCommandLine) {
    tessel_test::TempDir dir;
    // 5000 is 625 whole DES blocks, which need a full padding block, but 312 AES blocks and 8
    // bytes, which need half of one. The one file thus covers both padding situations.
    Bytes plain = Sample(5000);
    dir.Write("plain", std::string(plain.begin(), plain.end()));
    // An empty iv marks the ECB case; its absence later decides both the tool's arguments and
    // which EncryptUtils pair is called.
    const struct {
        const char* cipher;
        std::string key;
        std::string iv;
    } cases[] = {{"des-cbc", "Key!2024", "Vec-1357"}, {"aes-128-ecb", "0123456789abcdef", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cipher);
        // DES is in OpenSSL's legacy provider. Naming a provider explicitly stops the default one
        // from loading by itself, so both are listed, or the AES case would find no cipher. The -K
        // option takes hex, hence the conversion of the text key.
        std::vector<std::string> argv = {"openssl",
                                         "enc",
                                         "-provider",
                                         "legacy",
                                         "-provider",
                                         "default",
                                         std::string("-") + c.cipher,
                                         "-K",
                                         Tessel::Util::Hex(c.key),
                                         "-in",
                                         dir.File("plain"),
                                         "-out",
                                         dir.File("sealed")};
        if (!c.iv.empty()) {
            argv.insert(argv.end(), {"-iv", Tessel::Util::Hex(c.iv)});
        }
        auto run = RunProcess(argv);
        // Both cases write to the same "sealed" file. Stopping here keeps a failed second run from
        // being judged by the output of the first.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string sealedText = Read(dir, "sealed");
        Bytes sealed(sealedText.begin(), sealedText.end());
        // Only the DES case has an 8-byte IV, so its length serves as the switch between the two
        // algorithms.
        bool des = c.iv.size() == 8;
        // The first check opens what the tool sealed, the second must reproduce its file exactly.
        // That works because neither mode mixes in random data: key, IV and plaintext settle every
        // output byte.
        EXPECT_EQ(des ? EncryptUtils::DESDecrypt(sealed, c.key, c.iv)
                      : EncryptUtils::AESDecrypt(sealed, c.key),
                  plain);
        EXPECT_EQ(des ? EncryptUtils::DESEncrypt(plain, c.key, c.iv)
                      : EncryptUtils::AESEncrypt(plain, c.key),
                  sealed);
    }
}

TEST(EncryptUtilsTest, LeavesTheProcessDefaultCipherContextAlone) {
    // The encryption has to come first, so that whatever it loads is already loaded when the
    // default context is queried.
    EncryptUtils::DESEncrypt(Sample(8), "12345678", "12345678");
    // A null library context means the process-wide default. The fetch also succeeds, and the test
    // fails, if an OpenSSL configuration file or another test in the same process activates the
    // legacy provider there.
    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    EXPECT_EQ(des, nullptr) << "DES became available in the default library context";
    EVP_CIPHER_free(des);
}

TEST(EncryptUtilsTest, BadKeysAndDataRaiseCryptoErrors) {
    // 20 bytes seal to 24 with DES and to 32 with AES. The wrong-key cases rely on the deciphered
    // padding being invalid, which a different key or sample could by chance make valid; the fixed
    // inputs keep the outcome repeatable. DES also ignores the lowest bit of each key byte, so '2'
    // and '3' count as the same key character.
    Bytes sealed = EncryptUtils::DESEncrypt(Sample(20), "12345678", "abcdefgh");
    Bytes aesSealed = EncryptUtils::AESEncrypt(Sample(20), "0123456789abcdef");
    // The calls are stored and run later in the loop. Those capturing by reference use the sealed
    // vectors above, which must outlive the table.
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"DES key of 7", [] { EncryptUtils::DESEncrypt(Sample(8), "1234567", "abcdefgh"); }},
        {"DES key of 8 characters but 9 UTF-8 bytes",
         [] { EncryptUtils::DESEncrypt(Sample(8), "é1234567", "abcdefgh"); }},
        {"DES IV of 9", [] { EncryptUtils::DESEncrypt(Sample(8), "12345678", "abcdefghi"); }},
        {"DES IV empty", [] { EncryptUtils::DESDecrypt(Sample(16), "12345678", ""); }},
        {"DES data not whole blocks",
         [&] {
             // One byte short leaves 23, not a multiple of 8.
             EncryptUtils::DESDecrypt(Bytes(sealed.begin(), sealed.end() - 1), "12345678",
                                      "abcdefgh");
         }},
        {"DES empty data", [] { EncryptUtils::DESDecrypt({}, "12345678", "abcdefgh"); }},
        {"DES wrong key", [&] { EncryptUtils::DESDecrypt(sealed, "87654321", "abcdefgh"); }},
        {"AES key of 15", [] { EncryptUtils::AESEncrypt(Sample(16), "0123456789abcde"); }},
        {"AES key of 0", [] { EncryptUtils::AESDecrypt(Sample(16), ""); }},
        {"AES wrong key", [&] { EncryptUtils::AESDecrypt(aesSealed, "fedcba9876543210"); }},
        {"AES data not whole blocks",
         [&] {
             // Three bytes short leaves 29, not a multiple of 16.
             EncryptUtils::AESDecrypt(Bytes(aesSealed.begin(), aesSealed.end() - 3),
                                      "0123456789abcdef");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An exception of another type, or none, fails this row only, and the remaining rows still
        // run.
        EXPECT_THROW(c.call(), CryptoError);
    }
}

// A key pair made by the command-line tool, and its XML key-value forms.
class RsaTest : public ::testing::Test {
  protected:
    // Runs once, before the first test. The private key must be written first, since the dump and
    // the public export both read it. A failed ASSERT returns early and leaves s_parts null. The
    // 1024-bit size fixes the 128-byte blocks and the content limit used in the tests.
    static void SetUpTestSuite() {
        s_dir = new tessel_test::TempDir;
        auto made = RunProcess({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                                "rsa_keygen_bits:1024", "-out", s_dir->File("key.pem")});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        auto shown =
            RunProcess({"openssl", "rsa", "-in", s_dir->File("key.pem"), "-text", "-noout"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        auto exported = RunProcess({"openssl", "rsa", "-in", s_dir->File("key.pem"), "-pubout",
                                    "-out", s_dir->File("public.pem")});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        s_parts = new std::map<std::string, Bytes>(ParseText(shown.out));
    }
    // Also works after a setup that stopped early, because deleting a null pointer does nothing.
    static void TearDownTestSuite() {
        delete s_parts;
        delete s_dir;
    }

    // The hex dump of `openssl rsa -text`: "name:" lines followed by "  00:c3:…" lines, and the
    // exponent as "publicExponent: 65537 (0x10001)".
    static std::map<std::string, Bytes> ParseText(const std::string& text) {
        std::map<std::string, Bytes> parts;
        std::istringstream lines(text);
        std::string line;
        // Holds the latest heading. The hex lines below it are appended to that entry, however
        // many lines the number spans; until a heading has been seen, indented lines are skipped.
        std::string current;
        while (std::getline(lines, line)) {
            // Tested first because this value stands on the heading line itself, in decimal and
            // hex, rather than in a dump below.
            if (line.rfind("publicExponent:", 0) == 0) {
                uint64_t value = std::stoull(line.substr(line.find("(0x") + 3), nullptr, 16);
                Bytes bytes;
                // Takes the lowest byte first and inserts it at the front, which gives big-endian
                // order: 0x10001 becomes 01 00 01.
                for (; value; value >>= 8) {
                    bytes.insert(bytes.begin(), static_cast<uint8_t>(value));
                }
                parts["publicExponent"] = bytes;
            } else if (!line.empty() && line[0] != ' ' && line.back() == ':') {
                current = line.substr(0, line.size() - 1);
            } else if (!line.empty() && line[0] == ' ' && !current.empty()) {
                std::istringstream hex(line);
                std::string byte;
                while (std::getline(hex, byte, ':')) {
                    // Pieces of nothing but blanks are skipped, as stoul would throw on them. The
                    // indentation before the first byte of a line does no harm, since stoul passes
                    // over leading blanks.
                    if (byte.find_first_not_of(' ') != std::string::npos) {
                        parts[current].push_back(
                            static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
                    }
                }
            }
        }
        // The dump puts a 00 before a number whose top bit is set, so the 1024-bit modulus arrives
        // as 129 bytes and leaves as 128. One byte is kept even if it is zero, so no part becomes
        // empty.
        for (auto& [name, bytes] : parts) {
            while (bytes.size() > 1 && bytes.front() == 0) {
                bytes.erase(bytes.begin());
            }
        }
        return parts;
    }

    // Writes the elements in the order given, each pair naming a tag and the dump heading that
    // supplies its bytes. Callers leave pairs out to build incomplete keys. A heading missing from
    // the dump makes at() throw.
    static std::string Xml(const std::vector<std::pair<std::string, std::string>>& elements) {
        std::string xml = "<RSAKeyValue>";
        for (const auto& [tag, part] : elements) {
            xml += "<" + tag + ">" + Base64(s_parts->at(part)) + "</" + tag + ">";
        }
        return xml + "</RSAKeyValue>";
    }
    static std::string PublicXml() {
        return Xml({{"Modulus", "modulus"}, {"Exponent", "publicExponent"}});
    }
    static std::string PrivateXml() {
        return Xml({{"Modulus", "modulus"},
                    {"Exponent", "publicExponent"},
                    {"P", "prime1"},
                    {"Q", "prime2"},
                    {"DP", "exponent1"},
                    {"DQ", "exponent2"},
                    {"InverseQ", "coefficient"},
                    {"D", "privateExponent"}});
    }

    // Shared by all tests of the suite and owned by its setup and teardown. Tests only read
    // s_parts, and they write to s_dir under names other than those of the key files.
    static tessel_test::TempDir* s_dir;
    static std::map<std::string, Bytes>* s_parts;
};
tessel_test::TempDir* RsaTest::s_dir = nullptr;
std::map<std::string, Bytes>* RsaTest::s_parts = nullptr;

TEST_F(RsaTest, RoundTripsAndAgreesWithTheOpensslCommandLine) {
    Bytes message = ToBytes("the session's secret, well under one block");
    Bytes sealed = EncryptUtils::RSAEncrypt(PublicXml(), message);
    // An RSA block is as long as the modulus, 1024 / 8 = 128 bytes, however short the message.
    EXPECT_EQ(sealed.size(), 128u);
    EXPECT_EQ(EncryptUtils::RSADecrypt(PrivateXml(), sealed), message);
    // Without the CRT parts the private exponent alone still deciphers.
    EXPECT_EQ(
        EncryptUtils::RSADecrypt(
            Xml({{"Modulus", "modulus"}, {"Exponent", "publicExponent"}, {"D", "privateExponent"}}),
            sealed),
        message);

    // PKCS#1 encryption padding is random, so two ciphertexts of one message differ and cannot be
    // compared. Instead each side deciphers what the other enciphered, starting here with the
    // tool.
    s_dir->Write("sealed", std::string(sealed.begin(), sealed.end()));
    auto opened = RunProcess({"openssl", "pkeyutl", "-decrypt", "-inkey", s_dir->File("key.pem"),
                              "-pkeyopt", "rsa_padding_mode:pkcs1", "-in", s_dir->File("sealed")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(ToBytes(opened.out), message);

    s_dir->Write("message", std::string(message.begin(), message.end()));
    auto made = RunProcess({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey",
                            s_dir->File("public.pem"), "-pkeyopt", "rsa_padding_mode:pkcs1", "-in",
                            s_dir->File("message"), "-out", s_dir->File("theirs")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string theirs = s_dir->Read("theirs");
    EXPECT_EQ(EncryptUtils::RSADecrypt(PrivateXml(), ToBytes(theirs)), message);
}

TEST_F(RsaTest, BadKeysAndContentRaiseCryptoErrors) {
    Bytes sealed = EncryptUtils::RSAEncrypt(PublicXml(), ToBytes("x"));
    // P is present but Q, DP, DQ and InverseQ are not. Leaving out all five is accepted in the
    // test above; a partial set must be refused even though D alone would do.
    std::string noQ = Xml({{"Modulus", "modulus"},
                           {"Exponent", "publicExponent"},
                           {"P", "prime1"},
                           {"D", "privateExponent"}});
    // PKCS#1 padding takes at least 11 bytes of the 128-byte block, leaving 117 for content, so
    // the first row's 118 bytes are one too many.
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"content longer than a block",
         [] { EncryptUtils::RSAEncrypt(PublicXml(), Bytes(118, 1)); }},
        {"no key element", [] { EncryptUtils::RSAEncrypt("<Key/>", ToBytes("x")); }},
        {"no exponent",
         [] {
             EncryptUtils::RSAEncrypt(Xml({{"Modulus", "modulus"}}), ToBytes("x"));
         }},
        {"modulus not Base64",
         [] {
             // Neither '*' nor '!' belongs to the Base64 alphabet. The exponent is valid, 65537,
             // so the modulus alone causes the error.
             EncryptUtils::RSAEncrypt(
                 "<RSAKeyValue><Modulus>*!</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>",
                 ToBytes("x"));
         }},
        {"element not closed",
         [] {
             EncryptUtils::RSAEncrypt("<RSAKeyValue><Modulus>AQAB</RSAKeyValue>", ToBytes("x"));
         }},
        {"decipher with the public key only",
         [&] { EncryptUtils::RSADecrypt(PublicXml(), sealed); }},
        {"only some CRT parts", [&] { EncryptUtils::RSADecrypt(noQ, sealed); }},
        {"damaged ciphertext",
         [&] {
             // Works on a copy, because the row after this one still needs the intact ciphertext.
             Bytes damaged = sealed;
             damaged[5] ^= 0x40;
             EncryptUtils::RSADecrypt(PrivateXml(), damaged);
         }},
        {"ciphertext longer than the modulus",
         [&] {
             Bytes longer = sealed;
             // 129 bytes against a 128-byte modulus.
             longer.push_back(0);
             EncryptUtils::RSADecrypt(PrivateXml(), longer);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), CryptoError);
    }
}

}  // namespace
