/*
 * Exercises the Util helpers group by group: number conversion, random numbers, texts and hashes,
 * network state, the object tree, and the blocking HTTP post. The plain helpers are called
 * directly with tables of inputs and results. The tree tests run in an engine fixture and call
 * Step where an effect is due only at the end of a frame. The post tests talk to a local server
 * that records what arrives, or to a port that refuses or never answers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"
#include "engine/render/renderer.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"
#include "util/util.h"

namespace {

using engine::GameObject;
using Tessel::Util;

// A tie goes to the even neighbour, so 1.5 and 2.5 both give 2. The value just below 0.5 must give
// 0, which adding 0.5 and cutting off would get wrong, since that sum rounds up to 1.
TEST(UtilConversionTest, IntegersRoundTiesToEvenAndParseDecimalTexts) {
    const std::pair<Util::Value, int32_t> ints[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-2.5, -2},
        {-1.5, -2},
        {2.5000001, 3},
        {0.49999999999999994, 0},
        {2147483647.4, 2147483647},
        {-2147483648.5, -2147483648},
        {true, 1},
        {false, 0},
        {42LL, 42},
        {"  -17\t", -17},
        {"+8", 8},
        {"007", 7},
    };
    for (const auto& [value, expected] : ints) {
        SCOPED_TRACE(testing::PrintToString(value));
        EXPECT_EQ(Util::Int(value), expected);
    }
    // The largest 64-bit integer has no exact double, so a text like this one must be parsed as an
    // integer and not by way of a floating-point number.
    const std::pair<Util::Value, int64_t> longs[] = {
        {2.5, 2},
        {3.5, 4},
        {-0x1p63, std::numeric_limits<int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {3000000000LL, 3000000000LL},
    };
    for (const auto& [value, expected] : longs) {
        SCOPED_TRACE(testing::PrintToString(value));
        EXPECT_EQ(Util::Long(value), expected);
    }
}

// Two kinds of failure are kept apart. Text that is not a plain decimal integer is a format error,
// while a well-formed number that does not fit, NaN and infinity are argument errors.
TEST(UtilConversionTest, BadTextsAndValuesOutOfRangeAreErrors) {
    for (const char* text : {"", " ", "1.5", "12a", "+-1", "--1", "- 1", "0x10", "1e3"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Util::Int(text), engine::FormatError);
        EXPECT_THROW(Util::Long(text), engine::FormatError);
    }
    // The range is tested after rounding: 2147483647.5 is a tie that goes to the even 2147483648,
    // one too many, while 2147483647.4 in the test above still fits.
    const Util::Value tooLargeForInt[] = {2147483647.5, -2147483649.0,
                                          3000000000LL, "2147483648",
                                          std::nan(""), std::numeric_limits<double>::infinity()};
    for (const auto& value : tooLargeForInt) {
        SCOPED_TRACE(testing::PrintToString(value));
        EXPECT_THROW(Util::Int(value), engine::ArgumentError);
    }
    // This double is one more than the largest 64-bit integer; its negative is the smallest one
    // and is accepted above.
    EXPECT_THROW(Util::Long(0x1p63), engine::ArgumentError);
    EXPECT_THROW(Util::Long("9223372036854775808"), engine::ArgumentError);
    EXPECT_THROW(Util::Long(std::nan("")), engine::ArgumentError);
}

// The value is first narrowed to a float and then rounded to two decimals, with exact ties going
// to the even digit: 0.125 gives 0.12 and 0.375 gives 0.38. Texts may have an exponent here, which
// Int and Long refuse.
TEST(UtilConversionTest, FloatRoundsTheSinglePrecisionValueToTwoDecimals) {
    const std::pair<Util::Value, float> cases[] = {
        {1.005, 1.0f},   // 1.005f is 1.00499999...
        {2.345, 2.35f},  // 2.345f is 2.34500002...
        {0.125, 0.12f},  // exact ties go to even
        {0.375, 0.38f}, {-0.125, -0.12f},   {3.0, 3.0f},       {true, 1.0f},
        {7LL, 7.0f},    {" 2.345 ", 2.35f}, {"+0.375", 0.38f}, {"-1e2", -100.0f},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(value));
        EXPECT_EQ(Util::Float(value), expected);
    }
    // Too large for a float gives infinity, and NaN stays NaN; neither raises an error, unlike the
    // integer conversions.
    EXPECT_EQ(Util::Float(1e39), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(Util::Float(std::nan(""))));
    for (const char* text : {"", "abc", "1.2.3", "1,5", "+-1", "2.3x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Util::Float(text), engine::FormatError);
    }
}

// The first argument can be drawn and the second cannot, whichever is larger. So (0, 3) gives 0 to
// 2, and (5, 2) gives 3 to 5.
TEST(UtilRandomTest, IntegersStayWithinTheirEnds) {
    // The fixed seed makes the draws the same in each run, so the check of the full sets cannot
    // fail by chance now and then.
    Util::SeedRandom(7);
    std::set<int> seen;
    std::set<int> mirrored;
    for (int i = 0; i < 3000; ++i) {
        seen.insert(Util::Random(0, 3));
        mirrored.insert(Util::Random(5, 2));
    }
    // The minimum is included, the maximum never reached.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(mirrored, (std::set<int>{3, 4, 5}));
    // Equal ends leave nothing to choose from and give that value back.
    EXPECT_EQ(Util::Random(5, 5), 5);
    for (int i = 0; i < 1000; ++i) {
        // The distance between these ends does not fit in an int, so a range computed in int would
        // overflow.
        int wide = Util::Random(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        ASSERT_NE(wide, std::numeric_limits<int>::max());
    }
}

TEST(UtilRandomTest, FloatsStayWithinBothEnds) {
    Util::SeedRandom(11);
    // Each starts at the opposite end of the range, so the first draws replace them.
    float lowest = 1;
    float highest = -1;
    for (int i = 0; i < 5000; ++i) {
        float value = Util::Random(-1.0f, 1.0f);
        ASSERT_GE(value, -1.0f);
        ASSERT_LE(value, 1.0f);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        float reversed = Util::Random(3.0f, 1.0f);
        ASSERT_GE(reversed, 1.0f);
        ASSERT_LE(reversed, 3.0f);
    }
    // Spread over the whole range, not stuck in a corner of it.
    EXPECT_LT(lowest, -0.99f);
    EXPECT_GT(highest, 0.99f);
    EXPECT_EQ(Util::Random(2.5f, 2.5f), 2.5f);
}

TEST(UtilRandomTest, ASeedRepeatsTheSequence) {
    // Mixes whole and fractional draws, so both forms must follow the seed. A double holds either
    // kind exactly.
    auto draw = [] {
        std::vector<double> values;
        for (int i = 0; i < 20; ++i) {
            values.push_back(Util::Random(0, 1000));
            values.push_back(Util::Random(0.0f, 1.0f));
        }
        return values;
    };
    Util::SeedRandom(42);
    auto first = draw();
    Util::SeedRandom(42);
    EXPECT_EQ(draw(), first);
    Util::SeedRandom(43);
    EXPECT_NE(draw(), first);
}

// Without an underscore the whole text is returned, and with one at the end the result is empty.
TEST(UtilTextTest, UidIsTheTextAfterTheLastUnderscore) {
    const std::pair<std::string, std::string> cases[] = {
        {"srv_12_3456", "3456"}, {"3456", "3456"}, {"a_", ""}, {"_x", "x"}, {"", ""}};
    for (const auto& [uid, expected] : cases) {
        EXPECT_EQ(Util::Uid(uid), expected) << uid;
    }
}

TEST(UtilTextTest, GetTimeIsUnixMilliseconds) {
    using namespace std::chrono;
    auto now = [] {
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
    // The clock is read before and after the call, so the result must lie between two readings in
    // the same unit and no tolerance is needed.
    int64_t before = now();
    int64_t time = Util::GetTime();
    EXPECT_GE(time, before);
    EXPECT_LE(time, now());
}

TEST(UtilTextTest, Md5OfTextsAndFiles) {
    EXPECT_EQ(Util::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Util::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The hash is taken over the UTF-8 bytes of the text.
    EXPECT_EQ(Util::md5("中文"), "a7bac2239fcdcb3a067903d8077c4a07");

    tessel_test::TempDir folder;
    std::string bytes;
    // 1,000 rounds of 256 values make 256,000 bytes, zero bytes and line ends included, so reading
    // as text or stopping at a zero would change the hash.
    for (int i = 0; i < 1000; ++i) {
        for (int b = 0; b < 256; ++b) {
            bytes.push_back(static_cast<char>(b));
        }
    }
    // Larger than one read piece, with every byte value.
    std::string file = folder.Write("data.bin", bytes);
    EXPECT_EQ(Util::md5file(file), "1da708a75e25110b1341d16814feb52d");
    EXPECT_EQ(Util::md5file(folder.Write("empty", "")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Util::GetFileText(file), bytes);

    const std::string missing = folder.File("missing.txt");
    // Caught by hand because the message matters too: a fixed prefix, then the cause with the path
    // and the system's reason.
    try {
        Util::md5file(missing);
        FAIL() << "no error for a missing file";
    } catch (const engine::IoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "md5file() fail, error:cannot open " + missing + ": No such file or directory");
    }
    try {
        // Only the prefix is compared here, so the reason given for a folder is left open.
        Util::md5file(folder.Path());
        FAIL() << "no error for a folder";
    } catch (const engine::IoError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("md5file() fail, error:", 0), 0u);
    }
    EXPECT_THROW(Util::GetFileText(missing), engine::IoError);
}

TEST(UtilNetworkTest, ReachabilityAsTheEngineReportsIt) {
    using engine::NetworkReachability;
    // Carrier data counts as available but not as Wi-Fi; a local network counts as both.
    const std::tuple<NetworkReachability, bool, bool> cases[] = {
        {NetworkReachability::NotReachable, false, false},
        {NetworkReachability::ReachableViaCarrierDataNetwork, true, false},
        {NetworkReachability::ReachableViaLocalAreaNetwork, true, true},
    };
    for (const auto& [reachability, available, wifi] : cases) {
        engine::Application::SetInternetReachability(reachability);
        EXPECT_EQ(Util::NetAvailable(), available);
        EXPECT_EQ(Util::IsWifi(), wifi);
    }
    engine::Application::Configure({});
}

// Has no behaviour of its own; the tests tell its instances apart by pointer.
class Marker : public engine::Behaviour {};

// Notes its object's name when destroyed.
class DestroyNote : public engine::Behaviour {
  public:
    // Keeps a reference, so the journal must outlive every object that carries this component.
    explicit DestroyNote(std::vector<std::string>& journal) : m_journal(journal) {}

  protected:
    void OnDestroy() override { m_journal.push_back(Name()); }

  private:
    std::vector<std::string>& m_journal;
};

class UtilSceneTest : public tessel_test::EngineTest {
  protected:
    // Without a parent the object becomes a root of the scene.
    GameObject* Make(std::string name, GameObject* parent = nullptr) {
        return parent ? GameObject::Create(std::move(name), parent->GetTransform())
                      : GameObject::Create(std::move(name));
    }
};

// The tree is root with children a and c, and b below a. Child follows a path from the object
// itself, one level per part, so "b" is not found from root. Peer follows it from the object's
// parent, so it can reach a sibling, a sibling's child or the object itself.
TEST_F(UtilSceneTest, ChildAndPeerFollowPaths) {
    GameObject* root = Make("root");
    GameObject* a = Make("a", root);
    GameObject* b = Make("b", a);
    GameObject* c = Make("c", root);
    b->SetActive(false);  // inactive objects are found too

    EXPECT_EQ(Util::Child(root, "a/b"), b);
    EXPECT_EQ(Util::Child(&root->GetTransform(), "c"), c);
    EXPECT_EQ(Util::Child(root, "a/x"), nullptr);
    EXPECT_EQ(Util::Child(root, "b"), nullptr);
    // The cast picks the overload, since a bare nullptr would fit more than one.
    EXPECT_EQ(Util::Child(static_cast<GameObject*>(nullptr), "a"), nullptr);

    EXPECT_EQ(Util::Peer(a, "c"), c);
    EXPECT_EQ(Util::Peer(&b->GetTransform(), "b"), b);
    EXPECT_EQ(Util::Peer(c, "a/b"), b);
    EXPECT_EQ(Util::Peer(a, "x"), nullptr);
    EXPECT_EQ(Util::Peer(root, "a"), nullptr);  // a root has no parent
    EXPECT_EQ(Util::Peer(static_cast<engine::Transform*>(nullptr), "a"), nullptr);
}

TEST_F(UtilSceneTest, ClearChildDestroysFromTheLastChild) {
    std::vector<std::string> journal;
    GameObject* root = Make("root");
    for (const char* name : {"first", "second", "third"}) {
        Make(name, root)->AddComponent<DestroyNote>(journal);
    }
    // Hung below the second child to show that whole subtrees go, each parent noted before its own
    // children.
    Make("grandchild", Util::Child(root, "second"))->AddComponent<DestroyNote>(journal);
    GameObject* other = Make("other");

    Util::ClearChild(&root->GetTransform());
    // ClearChild only marks the children, so code that runs in the same frame still sees and
    // counts them.
    EXPECT_EQ(root->GetTransform().ChildCount(), 3);  // gone at the end of the frame
    Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"third", "second", "grandchild", "first"}));
    EXPECT_EQ(root->GetTransform().ChildCount(), 0);
    EXPECT_FALSE(root->IsDestroyed());
    EXPECT_FALSE(other->IsDestroyed());
    Util::ClearChild(nullptr);
}

// The given object gets the layer in any case, even without a renderer. Below it, only active
// objects with a renderer change. An object without one is passed through, so deep changes though
// plain does not, while an inactive object also shields what is below it.
TEST_F(UtilSceneTest, SetLayerReachesOnlyObjectsThatDraw) {
    GameObject* lonely = Make("lonely");
    GameObject* lonelyChild = Make("child", lonely);
    Util::SetLayer(lonely, 5);
    EXPECT_EQ(lonely->Layer(), 5);
    EXPECT_EQ(lonelyChild->Layer(), 0);

    GameObject* go = Make("go");
    GameObject* plain = Make("plain", go);
    GameObject* deep = Make("deep", plain);
    GameObject* drawn = Make("drawn", go);
    GameObject* hidden = Make("hidden", go);
    GameObject* belowHidden = Make("below", hidden);
    GameObject* neighbour = Make("neighbour");
    for (GameObject* object : {go, deep, drawn, hidden, belowHidden, neighbour}) {
        object->AddComponent<engine::Renderer>();
    }
    // Also makes its child inactive in the tree, which is why belowHidden keeps layer 0 despite
    // having a renderer.
    hidden->SetActive(false);

    Util::SetLayer(go, 8);
    EXPECT_EQ(go->Layer(), 8);
    EXPECT_EQ(plain->Layer(), 0);
    EXPECT_EQ(deep->Layer(), 8);
    EXPECT_EQ(drawn->Layer(), 8);
    EXPECT_EQ(hidden->Layer(), 0);
    EXPECT_EQ(belowHidden->Layer(), 0);
    EXPECT_EQ(neighbour->Layer(), 0);
    Util::SetLayer(nullptr, 3);
}

TEST_F(UtilSceneTest, GetFindsTheComponentAtAPath) {
    GameObject* root = Make("root");
    GameObject* child = Make("child", root);
    Marker* marker = child->AddComponent<Marker>();
    Marker* onRoot = root->AddComponent<Marker>();

    EXPECT_EQ(Util::Get<Marker>(root, "child"), marker);
    EXPECT_EQ(Util::Get<Marker>(&root->GetTransform(), "child"), marker);
    EXPECT_EQ(Util::Get<Marker>(onRoot, "child"), marker);
    // The path exists but the object there has no such component, which gives null just like a
    // missing path.
    EXPECT_EQ(Util::Get<engine::Renderer>(root, "child"), nullptr);

    EXPECT_EQ(Util::Get<Marker>(root, "none"), nullptr);
    EXPECT_EQ(Util::Get<Marker>(&root->GetTransform(), "none"), nullptr);
    EXPECT_EQ(Util::Get<Marker>(static_cast<GameObject*>(nullptr), "child"), nullptr);
    EXPECT_EQ(Util::Get<Marker>(static_cast<engine::Transform*>(nullptr), "child"), nullptr);
    // The form that starts from a component is stricter: a missing path or a null start raises an
    // error, where the other two forms return null. Callers that switch forms must allow for this.
    EXPECT_THROW(Util::Get<Marker>(onRoot, "none"), engine::MissingReferenceError);
    EXPECT_THROW(Util::Get<Marker>(static_cast<engine::Component*>(nullptr), "child"),
                 engine::ArgumentError);
}

TEST_F(UtilSceneTest, AddReplacesEveryComponentOfTheType) {
    GameObject* go = Make("go");
    Marker* first = go->AddComponent<Marker>();
    Marker* second = go->AddComponent<Marker>();
    // A Ref can still be asked after its component is destroyed, when the plain pointer may no
    // longer be used.
    engine::Ref<Marker> firstRef(first);
    engine::Ref<Marker> secondRef(second);
    auto* renderer = go->AddComponent<engine::Renderer>();

    Marker* added = Util::Add<Marker>(go);
    ASSERT_NE(added, nullptr);
    // The old components live until the frame ends, so a new one cannot share an address with them
    // and comparing pointers is meaningful.
    EXPECT_NE(added, first);
    EXPECT_NE(added, second);
    // Lets the destruction take effect; only then is the new component the single one of its type,
    // with other types left alone.
    Step();
    EXPECT_FALSE(firstRef);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(go->GetComponents<Marker>(), std::vector<Marker*>{added});
    EXPECT_EQ(go->GetComponent<engine::Renderer>(), renderer);

    Marker* again = Util::Add<Marker>(&go->GetTransform());
    Step();
    EXPECT_EQ(go->GetComponents<Marker>(), std::vector<Marker*>{again});
    EXPECT_EQ(Util::Add<Marker>(static_cast<GameObject*>(nullptr)), nullptr);
}

TEST_F(UtilSceneTest, ClearMemoryDropsUnheldAssets) {
    m_package.Write("Resources/note.txt", "old");
    ASSERT_EQ(engine::Resources::LoadText("note")->Text(), "old");
    m_package.Write("Resources/note.txt", "new");
    auto held = engine::Resources::LoadText("note");
    // Still the old text although the file has changed and the first load was not kept, so the
    // cache alone holds the asset between loads.
    ASSERT_EQ(held->Text(), "old");  // cached
    // Gives up the test's own hold, so nothing here keeps the asset in use when memory is cleared.
    held.reset();

    engine::LogCapture log;
    Util::ClearMemory();
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "ClearMemory"));
    // The new text proves that the file was read again.
    EXPECT_EQ(engine::Resources::LoadText("note")->Text(), "new");
}

// What the server saw of one request.
struct Seen {
    // The handlers run on the server's threads while the test reads these fields on its own, so
    // both sides take this lock.
    std::mutex mutex;
    // Counts all posts that reach a handler, while the fields below keep only the last one.
    int requests = 0;
    std::string method;
    std::string contentType;
    std::string contentLength;
    std::string body;
};

// The server offers one route that answers 200, one with another success status and one with an
// error status, and each notes the request before it answers.
class UtilSendHttpTest : public ::testing::Test {
  protected:
    UtilSendHttpTest() {
        auto record = [this](const httplib::Request& request) {
            std::lock_guard lock(m_seen.mutex);
            ++m_seen.requests;
            m_seen.method = request.method;
            m_seen.contentType = request.get_header_value("Content-Type");
            m_seen.contentLength = request.get_header_value("Content-Length");
            m_seen.body = request.body;
        };
        m_server.Routes().Post(
            "/ok", [record](const httplib::Request& request, httplib::Response& response) {
                record(request);
                response.set_content("答复 ok", "text/plain; charset=utf-8");
            });
        m_server.Routes().Post(
            "/created", [record](const httplib::Request& request, httplib::Response& response) {
                record(request);
                response.status = 201;
                response.set_content("made", "text/plain");
            });
        m_server.Routes().Post(
            "/missing", [record](const httplib::Request& request, httplib::Response& response) {
                record(request);
                response.status = 404;
            });
        m_server.Start();
    }

    // Runs the plain form and gives what reached each callback.
    std::pair<std::optional<std::string>, std::optional<int>> Send(std::string_view path,
                                                                   std::string_view data) {
        std::optional<std::string> done;
        std::optional<int> failed;
        Util::SendHttp(
            m_server.Url(path), data, [&](const std::string& body) { done = body; },
            [&](int status) { failed = status; });
        return {done, failed};
    }

    int Requests() {
        std::lock_guard lock(m_seen.mutex);
        return m_seen.requests;
    }

    tessel_test::HttpServer m_server;
    Seen m_seen;
};

TEST_F(UtilSendHttpTest, PostsTheFormAndHandsOverTheAnswer) {
    // Mixes percent-encoded and raw UTF-8 text. The body must arrive byte for byte, so SendHttp
    // must not encode the data itself.
    const std::string data = "name=%E5%BC%A0&note=张三&x=1";
    auto [done, failed] = Send("/ok", data);
    EXPECT_EQ(done, "答复 ok");
    EXPECT_EQ(failed, std::nullopt);

    std::lock_guard lock(m_seen.mutex);
    EXPECT_EQ(m_seen.method, "POST");
    EXPECT_EQ(m_seen.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(m_seen.contentLength, std::to_string(data.size()));  // UTF-8 bytes, not characters
    EXPECT_EQ(m_seen.body, data);
}

TEST_F(UtilSendHttpTest, StatusesOtherThan200ReachOnFail) {
    auto [done, failed] = Send("/created", "a=1");
    EXPECT_EQ(done, std::nullopt);
    // Even a success status such as 201 counts as a failure; callers get the body only for exactly
    // 200.
    EXPECT_EQ(failed, 201);
    EXPECT_EQ(Send("/missing", "").second, 404);
    EXPECT_EQ(Send("/ok", "").first, "答复 ok");  // an empty form is still a form post
}

TEST_F(UtilSendHttpTest, TheScriptFormSkipsAMissingFunction) {
    std::vector<std::string> calls;
    Util::ScriptCallback<const std::string&> onDone{
        [&](const std::string& body) { calls.push_back("done " + body); }};
    Util::ScriptCallback<int> onFail{
        [&](int status) { calls.push_back("fail " + std::to_string(status)); }};
    Util::SendHttp(m_server.Url("/created"), "a=1", onDone, onFail);
    Util::SendHttp(m_server.Url("/ok"), "a=1", onDone, onFail);
    EXPECT_EQ(calls, (std::vector<std::string>{"fail 201", "done 答复 ok"}));

    // The empty callback is the one this answer would have called. The call is dropped without an
    // error, so the list stays at two although the server has seen four posts.
    Util::SendHttp(m_server.Url("/created"), "a=1", onDone, {});
    Util::SendHttp(m_server.Url("/ok"), "a=1", {}, onFail);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(Requests(), 4);
}

// Without any HTTP answer there is no status to hand over, so the post raises an error and calls
// neither callback.
TEST_F(UtilSendHttpTest, TransportFailuresAndMissingCallbacksRaise) {
    bool called = false;
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(tessel_test::ClosedLoopbackPort()) + "/ok";
    EXPECT_THROW(Util::SendHttp(
                     refused, "a=1", [&](const std::string&) { called = true; },
                     [&](int) { called = true; }),
                 engine::IoError);
    EXPECT_THROW(Util::SendHttp(refused, "a=1", Util::ScriptCallback<const std::string&>{},
                                Util::ScriptCallback<int>{[&](int) { called = true; }}),
                 engine::IoError);
    EXPECT_FALSE(called);

    // In the plain form a missing callback is an argument error, raised before anything is sent,
    // as the request count of 0 shows. The script form accepts one.
    EXPECT_THROW(Util::SendHttp(m_server.Url("/ok"), "a=1", nullptr, [](int) {}),
                 engine::ArgumentError);
    EXPECT_EQ(Requests(), 0);
}

// The blocking post gives up on a peer that never answers, after the build's limit.
class UtilSendHttpTimeoutTest : public tessel_test::EngineTest {
  protected:
    // Passing false keeps the fixture from starting the engine, because each test must write its
    // settings first.
    UtilSendHttpTimeoutTest() : EngineTest(false) {}
    // Posts to the silent peer with `settings` as the build settings; true when it timed out.
    bool TimesOut(const std::string& settings) {
        // The settings must be in the package before the engine starts.
        m_package.Write("Resources/settings.txt", settings);
        StartEngine();
        bool called = false;
        try {
            Util::SendHttp(
                "http://127.0.0.1:" + std::to_string(m_silent.Port()) + "/login", "a=1",
                [&](const std::string&) { called = true; }, [&](int) { called = true; });
        } catch (const engine::IoError& error) {
            EXPECT_FALSE(called);
            // Leaves out the first letter so that both "Timed out" and "timed out" match.
            return std::string(error.what()).find("imed out") != std::string::npos;
        }
        // Reached only when the post returned without an error, which means it did not time out.
        return false;
    }

    tessel_test::SilentLoopbackPort m_silent;
};

TEST_F(UtilSendHttpTimeoutTest, ASilentServerTimesOutAfterTheSetting) {
    // A fraction of a second is a valid setting and keeps the test short.
    EXPECT_TRUE(TimesOut("http_post_timeout_seconds=0.2\n"));
}

TEST_F(UtilSendHttpTimeoutTest, ABadSettingFallsBackToTheDefaultWithAnError) {
    tessel_test::HttpServer server;
    server.Routes().Post("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("fine", "text/plain");
    });
    server.Start();
    // The value is not a number, so the post must log an error that names the setting and still go
    // through.
    m_package.Write("Resources/settings.txt", "http_post_timeout_seconds=soon\n");
    StartEngine();
    // Starts after the engine, so the error looked for below must come from the post and not from
    // start-up.
    engine::LogCapture log;
    std::optional<std::string> done;
    Util::SendHttp(
        server.Url("/ok"), "a=1", [&](const std::string& body) { done = body; }, [](int) {});
    EXPECT_EQ(done, "fine");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "http_post_timeout_seconds"));
}

}  // namespace
