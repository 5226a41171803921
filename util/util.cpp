/*
 * Serves as a grab bag of static helpers: platform paths, conversion of script values to numbers,
 * random draws, hashing and file reading, scene-tree lookups, a blocking HTTP post and calls into
 * Lua. Int and Long both run through ToInteger, so the rounding and range rules sit in one place.
 * The Random overloads and SeedRandom share one generator behind one mutex. md5file and
 * GetFileText both take their bytes from ReadFileInPieces, which pushes them into a sink. Script
 * calls ask ScriptHost for the Lua manager each time and do nothing while it is null.
 */
#include "util/util.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include "engine/core/application.h"
#include "engine/core/ascii.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/resources.h"
#include "engine/render/renderer.h"
#include "engine/web/http_client.h"
#include "frame/app_const.h"
#include "frame/build_settings.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "script/lua_manager.h"

namespace Tessel {
namespace {

using engine::Application;
using engine::RuntimePlatform;

// The name is lower-cased here for each path built from it, because a second spelling would name
// another folder on a case-sensitive file system.
std::string AppFolderName() {
    return engine::LowerAscii(AppConst::AppName);
}

}  // namespace

std::string Util::DataPath() {
    if (Application::IsMobilePlatform()) {
        return Application::PersistentDataPath() + "/" + AppFolderName() + "/";
    }
    return GetEditorDataPath();
}

std::string Util::GetEditorDataPath() {
    if (Application::Platform() == RuntimePlatform::WindowsPlayer) {
        return "c:/" + AppFolderName() + "/";
    }
    return Application::PersistentDataPath() + "/" + AppFolderName() + "/";
}

std::string Util::AppContentPath() {
    const std::string& install = Application::DataPath();
    switch (Application::Platform()) {
        case RuntimePlatform::IPhonePlayer:
            return install + "/Raw/";
        case RuntimePlatform::Android:
            return "jar:file://" + install + "!/assets/";
        default:
            return install + "/StreamingAssets/";
    }
}

std::string Util::GetLocalPath() {
    if (Application::IsMobilePlatform()) {
        return DataPath();
    }
    return Application::StreamingAssetsPath() + "/";
}

std::string Util::GetRelativePath() {
    if (Application::IsMobilePlatform()) {
        return "file:///" + DataPath();
    }
    return "file://" + Application::StreamingAssetsPath() + "/";
}

namespace {

// A fixed ASCII set, so the answer does not depend on the C locale, and bytes of multi-byte UTF-8
// characters do not count as space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns a view into the caller's text, so the text must outlive the result. Text of nothing but
// space gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Quoting is left to the caller: texts arrive already in quotes, numbers bare.
[[noreturn]] void NotInRange(std::string_view what, std::string_view value) {
    throw engine::ArgumentError(std::string(value) + " is outside the range of " +
                                std::string(what));
}

// Checks the form before converting, which keeps the two failures apart: "12a" throws FormatError,
// while a well-formed "99999999999999999999" throws ArgumentError because it exceeds 64 bits.
int64_t ParseDecimalInteger(const std::string& original, std::string_view what) {
    std::string_view text = Trim(original);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Refuses blank text, a lone sign, a second sign as in "+-5" and spaces between digits. Past
    // this point the text has at least one digit, so reading its front is valid.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        throw engine::FormatError("\"" + original + "\" is not a decimal integer");
    }
    if (text.front() == '+') {
        text.remove_prefix(1);  // from_chars takes only a minus sign
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With the form already checked, overflow is the one error from_chars can still report.
    if (error != std::errc{}) {
        NotInRange(what, "\"" + original + "\"");
    }
    return value;
}

float ParseDecimalNumber(const std::string& original) {
    std::string_view text = Trim(original);
    if (!text.empty() && text.front() == '+') {
        // After the plus is dropped, from_chars would accept the minus of "+-5". Emptying the text
        // makes that form fail in the final check instead.
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            text = {};
        }
    }
    const char* first = text.data();
    const char* last = first + text.size();
    float value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        // Beyond the single-precision range: as a double converted to float (an infinity or a
        // zero), the way a number of that size converts.
        double wide = 0;
        auto [wideEnd, wideError] = std::from_chars(first, last, wide);
        // "1e39" is too large for a float but not for a double, so it goes on as an infinity;
        // "1e400" exceeds the double as well and throws ArgumentError.
        if (wideError != std::errc{}) {
            NotInRange("a number", "\"" + original + "\"");
        }
        end = wideEnd;
        error = wideError;
        value = static_cast<float>(wide);
    }
    // The comparison with the end of the text refuses trailing characters: from_chars reads "1.5x"
    // as 1.5 and stops at the x without an error.
    if (text.empty() || error != std::errc{} || end != last) {
        throw engine::FormatError("\"" + original + "\" is not a decimal number");
    }
    return value;
}

// Nearest integer, ties to even, whatever the floating-point rounding mode is.
double RoundHalfEven(double x) {
    // 2.5 has floor 2 and fraction 0.5; 2 is even, so it stays 2. 3.5 has the odd floor 3 and
    // becomes 4. -2.5 has floor -3, also odd, and becomes -2. NaN and infinities fail both tests
    // and come back unchanged, so callers must deal with them.
    double floor = std::floor(x);
    double fraction = x - floor;  // exact for every finite double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) {
        return floor + 1.0;
    }
    return floor;
}

// Converts to an integer type of the given limits, following the rules of Util::Int.
int64_t ToInteger(const Util::Value& o, int64_t lowest, int64_t highest, std::string_view what) {
    int64_t value = 0;
    if (const bool* b = std::get_if<bool>(&o)) {
        value = *b ? 1 : 0;
    } else if (const long long* integer = std::get_if<long long>(&o)) {
        value = *integer;
    } else if (const double* number = std::get_if<double>(&o)) {
        // Rounding comes before the range checks, so 2147483647.4 still fits 32 bits, while
        // 2147483647.5 rounds up to 2147483648 and is refused.
        double rounded = RoundHalfEven(*number);
        // -2^63 and 2^63 are exact doubles; every double in between fits in 64 bits.
        if (!(rounded >= -0x1p63 && rounded < 0x1p63)) {
            // The message shows the number as given, not as rounded. The shortest form of a double
            // takes at most 24 characters, so 32 are enough.
            char text[32];
            auto end = std::to_chars(text, text + sizeof text, *number).ptr;
            NotInRange(what, std::string_view(text, end - text));
        }
        value = static_cast<int64_t>(rounded);
    } else {
        // A text too long for 64 bits fails inside the parser; one that fits 64 bits but not the
        // caller's type fails in the check below.
        value = ParseDecimalInteger(std::get<std::string>(o), what);
    }
    if (value < lowest || value > highest) {
        NotInRange(what, std::to_string(value));
    }
    return value;
}

// Guards the generator. Each caller of Generator() holds it through the draw or the reseeding,
// because std::mt19937 has no locking of its own.
std::mutex g_randomMutex;
// The generator is built and seeded from the system on the first call, even if that call comes
// from SeedRandom, which then replaces the state.
std::mt19937& Generator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// One object makes one digest: construct it, call Update any number of times, then HexDigest once.
// Finalising ends the context, which is not started again here.
class Md5 {
  public:
    Md5() : m_context(EVP_MD_CTX_new()) {
        // The null test must come first, since the context may not have been allocated. If this
        // throws, the member already built still frees the context.
        if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) != 1) {
            throw std::runtime_error("MD5 is not available");
        }
    }
    void Update(const void* data, size_t size) {
        if (EVP_DigestUpdate(m_context.get(), data, size) != 1) {
            throw std::runtime_error("MD5 update failed");
        }
    }
    std::string HexDigest() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_context.get(), digest.data(), &size) != 1) {
            throw std::runtime_error("MD5 final failed");
        }
        // The final call sets size to the 16 bytes of an MD5, so just these are turned into text
        // and not the whole EVP_MAX_MD_SIZE buffer.
        return Util::Hex({reinterpret_cast<const char*>(digest.data()), size});
    }

  private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_context;
};

}  // namespace

// The narrowing cast loses nothing, because ToInteger has already held the value to the 32-bit
// limits given here.
int32_t Util::Int(const Value& o) {
    return static_cast<int32_t>(ToInteger(o, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max(), "a 32-bit integer"));
}

int64_t Util::Long(const Value& o) {
    return ToInteger(o, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                     "a 64-bit integer");
}

// Every kind of value becomes a float first and is rounded after that. 0.125 is exact, so 12.5 is
// a true tie and gives 0.12; 2.675 is stored as about 2.67499995, so it gives 2.67 rather than
// 2.68.
float Util::Float(const Value& o) {
    float value = 0;
    if (const bool* b = std::get_if<bool>(&o)) {
        value = *b ? 1.0f : 0.0f;
    } else if (const long long* integer = std::get_if<long long>(&o)) {
        value = static_cast<float>(*integer);
    } else if (const double* number = std::get_if<double>(&o)) {
        value = static_cast<float>(*number);
    } else {
        value = ParseDecimalNumber(std::get<std::string>(o));
    }
    if (!std::isfinite(value)) {
        return value;
    }
    // A float has 24 significant bits, so value * 100 is exact in a double and the tie test sees
    // the single-precision value itself.
    return static_cast<float>(RoundHalfEven(static_cast<double>(value) * 100.0) / 100.0);
}

int Util::Random(int min, int max) {
    // Must come before the other cases: with equal bounds the last line would ask for a range from
    // max + 1 to min, whose lower end lies above its upper end, and that is undefined for the
    // distribution.
    if (min == max) {
        return min;
    }
    std::lock_guard lock(g_randomMutex);
    // Random(2, 5) draws from 2 to 4, and Random(5, 2) from 3 to 5. Neither max - 1 nor max + 1
    // can overflow, since the comparison guarantees a value beyond max on that side.
    if (min < max) {
        return std::uniform_int_distribution<int>(min, max - 1)(Generator());
    }
    return std::uniform_int_distribution<int>(max + 1, min)(Generator());
}

float Util::Random(float min, float max) {
    uint32_t step = 0;
    constexpr uint32_t kSteps = 1u << 24;
    {
        // The lock covers just the draw; the arithmetic below works on local values.
        std::lock_guard lock(g_randomMutex);
        // kSteps + 1 equally likely points from 0 to 1, both ends included.
        step = std::uniform_int_distribution<uint32_t>(0, kSteps)(Generator());
    }
    // Returned as given, so the upper end comes out exactly and not as the result of an
    // interpolation.
    if (step == kSteps) {
        return max;
    }
    double t = static_cast<double>(step) / kSteps;
    float value = static_cast<float>(min * (1.0 - t) + max * t);
    // The conversion to float may round just past an end, so the result is held between the two.
    // Taking the smaller and larger argument keeps the bounds in order when min is greater than
    // max.
    return std::clamp(value, std::min(min, max), std::max(min, max));
}

void Util::SeedRandom(uint32_t seed) {
    std::lock_guard lock(g_randomMutex);
    Generator().seed(seed);
}

// The sink runs on the calling thread, and its pointer is valid only during the call because the
// buffer is reused. An exception from the sink passes through, and the file is closed on the way
// out.
void Util::ReadFileInPieces(const std::string& path,
                            const std::function<void(const char*, size_t)>& sink) {
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw engine::IoError("cannot open " + path + ": " + std::strerror(errno));
    }
    std::array<char, 64 * 1024> buffer;
    while (true) {
        size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (count > 0) {
            sink(buffer.data(), count);
        }
        // A short count means the end or an error. A file whose size is an exact multiple of the
        // buffer takes one more read, which yields 0 bytes and ends here; an empty file does not
        // call the sink at all.
        if (count < buffer.size()) {
            // A folder opens but does not read: an error, never an empty file.
            if (std::ferror(file.get())) {
                throw engine::IoError("cannot read " + path + ": " + std::strerror(errno));
            }
            return;
        }
    }
}

std::string Util::Hex(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Without the unsigned cast, a byte such as 0xAF could be negative where char is signed,
        // and the shift would give an index outside the digit table.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 0x0f];
    }
    return text;
}

std::string Util::FloatText(float value) {
    std::array<char, 32> buffer{};
    // Large enough for every float in its shortest form, so the conversion cannot fail.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating zero, so the end of the text is taken from result.ptr.
    return std::string(buffer.data(), result.ptr);
}

// "12_34_567" gives "567", and a text ending in "_" gives an empty one.
std::string Util::Uid(std::string_view uid) {
    size_t underscore = uid.rfind('_');
    return std::string(underscore == std::string_view::npos ? uid : uid.substr(underscore + 1));
}

int64_t Util::GetTime() {
    using namespace std::chrono;
    // This is the wall clock, which jumps when the system time is set, so a difference of two
    // calls is no reliable duration.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string Util::md5(std::string_view source) {
    Md5 digest;
    digest.Update(source.data(), source.size());
    return digest.HexDigest();
}

std::string Util::md5file(const std::string& file) {
    Md5 digest;
    try {
        // The file is hashed piece by piece, so memory use does not grow with its size.
        ReadFileInPieces(file, [&](const char* data, size_t size) { digest.Update(data, size); });
    } catch (const engine::IoError& error) {
        // Only IoError gets the prefix. The runtime errors of Md5 itself pass through unchanged.
        throw engine::IoError(std::string("md5file() fail, error:") + error.what());
    }
    return digest.HexDigest();
}

std::string Util::GetFileText(const std::string& path) {
    std::string text;
    ReadFileInPieces(path, [&](const char* data, size_t size) { text.append(data, size); });
    return text;
}

bool Util::NetAvailable() {
    return Application::InternetReachability() != engine::NetworkReachability::NotReachable;
}

bool Util::IsWifi() {
    return Application::InternetReachability() ==
           engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

engine::GameObject* Util::Child(engine::GameObject* go, std::string_view subnode) {
    // A null object gives null rather than an error, so the result of one lookup can be passed
    // straight to the next.
    return go ? Child(&go->GetTransform(), subnode) : nullptr;
}

engine::GameObject* Util::Child(engine::Transform* go, std::string_view subnode) {
    engine::Transform* found = go ? go->Find(subnode) : nullptr;
    return found ? &found->GetGameObject() : nullptr;
}

engine::GameObject* Util::Peer(engine::GameObject* go, std::string_view subnode) {
    return go ? Peer(&go->GetTransform(), subnode) : nullptr;
}

engine::GameObject* Util::Peer(engine::Transform* go, std::string_view subnode) {
    // A root object has no parent, and Child turns that null into a null result.
    return go ? Child(go->Parent(), subnode) : nullptr;
}

void Util::ClearChild(engine::Transform* go) {
    if (!go) {
        return;
    }
    // Counting down keeps the indices still to come valid, whether or not a destroyed child leaves
    // the list at once.
    for (int i = go->ChildCount() - 1; i >= 0; --i) {
        engine::Object::Destroy(&go->GetChild(i)->GetGameObject());
    }
}

void Util::SetLayer(engine::GameObject* go, int layer) {
    if (!go) {
        return;
    }
    go->SetLayer(layer);
    // Applying SetLayer again to each renderer's object would only revisit renderers of this
    // same active subtree, so one pass gives the same layers without the repeated walks.
    for (engine::Renderer* renderer : go->GetComponentsInChildren<engine::Renderer>()) {
        renderer->GetGameObject().SetLayer(layer);
    }
}

void Util::ClearMemory() {
    engine::Debug::Log("ClearMemory");
    engine::Resources::UnloadUnusedAssets();
    // A manager may be registered before it has a Lua state, so both are tested before the
    // collection.
    if (LuaManager* manager = ScriptHost(); manager && manager->GetState()) {
        manager->LuaGC();
    }
}

namespace {

// The blocking post holds the main thread, so a dead network must not hold it for ever. The
// usual limit of blocking HTTP requests, unless the build sets another ("0" for none).
constexpr double kDefaultPostTimeoutSeconds = 100;
constexpr std::string_view kPostTimeoutSetting = "http_post_timeout_seconds";

double PostTimeoutSeconds() {
    const std::optional<std::string> text = BuildSettings::Packaged().Find(kPostTimeoutSetting);
    if (!text) {
        return kDefaultPostTimeoutSeconds;
    }
    double seconds = -1;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    // The end test refuses "30s", and the finiteness test refuses "inf", which from_chars accepts.
    // A bad setting is logged and replaced by the default, so it does not stop the request.
    if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(seconds) ||
        seconds < 0) {
        engine::Debug::LogError("the setting " + std::string(kPostTimeoutSetting) +
                                " is not a number of seconds; using " +
                                std::to_string(static_cast<int>(kDefaultPostTimeoutSeconds)));
        return kDefaultPostTimeoutSeconds;
    }
    return seconds;
}

}  // namespace

// When Send returns, exactly one callback runs, on the calling thread and before this method
// returns. When Send throws, neither runs and the exception reaches the caller.
void Util::SendHttp(std::string_view Url, std::string_view datastr,
                    const std::function<void(const std::string&)>& onDone,
                    const std::function<void(int)>& onFail) {
    if (!onDone || !onFail) {
        throw engine::ArgumentError("Util.SendHttp needs both callbacks");
    }
    engine::HttpRequestOptions request;
    request.url = std::string(Url);
    // Method names are case-sensitive; strict servers refuse anything but the standard token.
    request.method = "POST";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = std::string(datastr);
    request.timeoutSeconds = PostTimeoutSeconds();
    engine::HttpResponse response = engine::HttpClient::Send(request);
    // Only 200 counts as success, so other 2xx answers such as 204 go to onFail too.
    if (response.status != 200) {
        onFail(static_cast<int>(response.status));
        return;
    }
    onDone(response.body);
}

void Util::SendHttp(std::string_view Url, std::string_view datastr,
                    const ScriptCallback<const std::string&>& onDone,
                    const ScriptCallback<int>& onFail) {
    // The lambdas are non-empty whatever the script passed, so the check for both callbacks in the
    // other overload succeeds. Capturing by reference works because that overload calls them
    // before it returns.
    SendHttp(
        Url, datastr,
        [&](const std::string& body) {
            if (onDone.call) {
                onDone.call(body);
            }
        },
        [&](int status) {
            if (onFail.call) {
                onFail.call(status);
            }
        });
}

LuaManager* Util::ScriptHost() {
    // The handle is kept across calls, but its result is not: callers ask again each time, as the
    // registered manager can change or be absent.
    static ManagerHandle<LuaManager> host(ManagerName::Lua);
    return host.Get();
}

void Util::CallMethod(std::string_view module, std::string_view func,
                      const std::vector<lua::Value>& args) {
    if (LuaManager* manager = ScriptHost()) {
        manager->CallFunction(module, func, args);
    }
}

std::optional<std::vector<lua::Value>> Util::CallMethodRetrunObjectArr(
    std::string_view module, std::string_view func, const std::vector<lua::Value>& args) {
    if (LuaManager* manager = ScriptHost()) {
        return manager->CallFunctionReturn(module, func, args);
    }
    // An absent result means there was no call, unlike an empty vector, which is a call that
    // returned nothing.
    return std::nullopt;
}

}  // namespace Tessel
