/*
 * Stands in for the Android activity on a desktop: it answers calls by method name, imitates the
 * SDK's login and payment callbacks, and copies packaged files into the data folder. Calls go
 * through Dispatch, which records them and tries the failures and answers from the settings file
 * before the built-in behaviour. Replies to scripts are posted to the main thread and sent as
 * messages to one named object. Copies run one by one on a worker thread, with the queue, the stop
 * flag and the count of running copies under a mutex. Posted work holds a weak reference to the
 * phone's life token, so it does nothing once the phone is gone.
 */
#include "engine/platform/desktop_phone.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "engine/core/time.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr const char* kReceiverObject = "GameManager";

// The instance behind Current() and Reset(). It has no lock, so both belong on the same thread.
std::shared_ptr<DesktopPhone> g_current;

// Built as text rather than as a number, so leading zeros survive and the length is exactly
// `count`.
std::string RandomDigits(size_t count) {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string digits;
    for (size_t i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + digit(device));
    }
    return digits;
}

// A readable prefix of 16 characters and 32 random hex digits, 48 in all, drawn anew on each call.
std::string FakeSessionToken() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device device;
    std::uniform_int_distribution<int> nibble(0, 15);
    std::string token = "desktop-session-";
    for (int i = 0; i < 32; ++i) {
        token += kHex[nibble(device)];
    }
    return token;
}

// When the path cannot be made absolute it is still normalised as given, so this does not throw a
// file system error.
std::string Absolute(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return (error ? fs::path(path) : absolute).lexically_normal().string();
}

// `path` without a trailing separator, so that relative paths compare component by component.
fs::path Folder(const std::string& path) {
    // Normalising keeps a trailing separator as an empty last name: "/data/" has no filename, and
    // its parent path is "/data".
    fs::path folder = fs::path(path).lexically_normal();
    return folder.has_filename() ? folder : folder.parent_path();
}

// Expects a normalised path, where any leftover ".." stands at the front: "a/../../b" becomes
// "../b" and is caught. Empty is what lexically_relative gives when no relative path exists.
bool ClimbsOut(const fs::path& relative) {
    return relative.empty() || *relative.begin() == "..";
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains the name it
    // replaces is not expanded again.
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Changes `value` in place and goes down through arrays and objects. Only text values are touched;
// object keys, numbers and booleans stay.
void Substitute(Json& value, const std::vector<std::pair<std::string, std::string>>& fields) {
    if (value.is_string()) {
        auto text = value.get<std::string>();
        for (const auto& [name, replacement] : fields) {
            ReplaceAll(text, name, replacement);
        }
        value = text;
    } else if (value.is_structured()) {
        for (auto& item : value) {
            Substitute(item, fields);
        }
    }
}

void SendToReceiverObject(const std::string& receiver, const std::string& argument) {
    // Looked up at delivery, not when the call was made, so the object may be created or replaced
    // in between.
    GameObject* target = GameObject::Find(kReceiverObject);
    if (!target) {
        Debug::LogError("Desktop phone: no object \"" + std::string(kReceiverObject) +
                        "\" to call " + receiver + " on");
        return;
    }
    target->SendMessage(receiver, argument, SendMessageOptions::RequireReceiver);
}

// An SDK answer waiting on the main thread: each drain of posted work is one frame.
struct PendingAnswer {
    // Watches the phone's life token; an answer from a phone that has been replaced is dropped.
    std::weak_ptr<int> alive;
    std::string receiver;
    std::string payload;
    int framesLeft;  // for a delay in frames
    double dueTime;  // for a delay in seconds, on the unscaled engine time
    bool inFrames;

    void operator()() {
        if (alive.expired()) {
            return;
        }
        // Counts down only in frame mode. With framesLeft 3 the runs leave 2, 1 and 0, so the
        // third one delivers.
        const bool due = inFrames ? --framesLeft <= 0 : Time::UnscaledTime() >= dueTime;
        if (!due) {
            // Posts a copy of itself, which carries the lowered count on to the next drain.
            MainThread::Post(*this);
            return;
        }
        SendToReceiverObject(receiver, payload);
    }
};

// The texts in braces are placeholders that RunSdk fills in for each call. The delay 0.5 is a
// double, which selects seconds; an int would select frames.
std::vector<DesktopPhone::SdkAnswer> DefaultAnswers(std::string_view trigger) {
    const Json login = {{"code", 0}, {"msg", "success"}, {"uid", "{uid}"}, {"token", "{token}"}};
    const Json pay = {{"code", 0}, {"msg", "success"}, {"order", "{arg0}"}};
    if (trigger == "Login" || trigger == "loginABC") {
        return {{"LoginResult", login, 0.5}};
    }
    if (trigger == "PayMonent") {
        // The Android bridge forwards only logins and ReviceMethod to the scripts.
        Json result = {{"method", "PayResult"}};
        // Merges the payment fields next to "method" at the same level instead of nesting them.
        result.update(pay);
        return {{"ReviceMethod", result, 0.5}};
    }
    return {{"PayResult", pay, 0.5}};
}

// Supplies the default scripts and limits the keys that LoadSettings accepts under "sdk". BuiltIn
// tests for the same names on its own, so a new trigger has to be added in both places.
constexpr std::string_view kTriggers[] = {"Login", "PayMonent", "loginABC", "KorviPay"};

std::map<std::string, std::vector<DesktopPhone::SdkAnswer>, std::less<>> DefaultSdk() {
    std::map<std::string, std::vector<DesktopPhone::SdkAnswer>, std::less<>> sdk;
    for (std::string_view trigger : kTriggers) {
        sdk[std::string(trigger)] = DefaultAnswers(trigger);
    }
    return sdk;
}

// Checks one scripted answer strictly and throws FormatError at the first problem; `where` opens
// each message so that the entry can be found in the file.
DesktopPhone::SdkAnswer ReadAnswer(const Json& entry, const std::string& where) {
    if (!entry.is_object()) {
        throw FormatError(where + " is not an object");
    }
    // Unknown keys are refused, so a misspelt "delayFrame" is reported instead of being ignored.
    for (const auto& [key, value] : entry.items()) {
        if (key != "receiver" && key != "payload" && key != "delayFrames" &&
            key != "delaySeconds") {
            throw FormatError(where + " has an unknown key \"" + key + "\"");
        }
    }
    DesktopPhone::SdkAnswer answer;
    auto receiver = entry.find("receiver");
    if (receiver == entry.end() || !receiver->is_string() || receiver->get<std::string>().empty()) {
        throw FormatError(where + " needs a receiver name");
    }
    answer.receiver = receiver->get<std::string>();
    // The payload may be any JSON value; an absent one becomes an empty object.
    if (auto payload = entry.find("payload"); payload != entry.end()) {
        answer.payload = *payload;
    } else {
        answer.payload = Json::object();
    }
    auto frames = entry.find("delayFrames");
    auto seconds = entry.find("delaySeconds");
    if (frames != entry.end() && seconds != entry.end()) {
        throw FormatError(where + " gives both delayFrames and delaySeconds");
    }
    if (frames != entry.end()) {
        // The limits are checked on the 64-bit value, because reading it as an int first could cut
        // it down into the valid range.
        if (!frames->is_number_integer() || frames->get<int64_t>() < 0 ||
            frames->get<int64_t>() > std::numeric_limits<int>::max()) {
            throw FormatError(where + ": delayFrames must be a whole number from 0");
        }
        // The stored type carries the unit: an int means frames, a double means seconds. With
        // neither key given, the answer keeps the default delay of its type.
        answer.delay = frames->get<int>();
    } else if (seconds != entry.end()) {
        // Written as a negated comparison so that NaN is refused as well.
        if (!seconds->is_number() || !(seconds->get<double>() >= 0.0)) {
            throw FormatError(where + ": delaySeconds must be a number from 0");
        }
        answer.delay = seconds->get<double>();
    }
    return answer;
}

}  // namespace

// The paths must be set before SettingsPath() is used. The defaults are in place before loading,
// and LoadSettings changes no member until the whole file has been accepted, so a bad file leaves
// them intact.
DesktopPhone::DesktopPhone()
    : m_packagePath(Absolute(Application::DataPath())),
      m_dataPath(Absolute(Application::PersistentDataPath())),
      m_sdk(DefaultSdk()) {
    // A missing file is normal and logs nothing; a file that exists but cannot be used is logged,
    // and construction still succeeds.
    if (std::error_code error; fs::exists(SettingsPath(), error)) {
        try {
            LoadSettings(SettingsPath());
        } catch (const std::exception& failure) {
            Debug::LogError(std::string(failure.what()) + "; the desktop phone uses its defaults");
        }
    }
}

// Jobs still queued are dropped, while a copy already running is finished before join returns. The
// mutex is released before the join, because the worker needs it to see the stop flag.
DesktopPhone::~DesktopPhone() {
    {
        std::lock_guard lock(m_copyMutex);
        m_stop = true;
        m_copies.clear();
    }
    m_copyWake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

std::shared_ptr<DesktopPhone> DesktopPhone::Current() {
    // The phone is tied to the two folders it was built with, so a change of either calls for a
    // new one with its own settings and id.
    if (!g_current || g_current->m_packagePath != Absolute(Application::DataPath()) ||
        g_current->m_dataPath != Absolute(Application::PersistentDataPath())) {
        // Released first, so that, unless someone else still holds it, the old phone has joined
        // its worker before the new one reads its files.
        g_current.reset();
        g_current = std::make_shared<DesktopPhone>();
    }
    return g_current;
}

// The next Current() builds a new phone, which reads the settings again and starts with no
// recorded calls.
void DesktopPhone::Reset() {
    g_current.reset();
}

std::string DesktopPhone::SettingsPath() const {
    return m_dataPath + "/desktop-phone/settings.json";
}

// Reads everything into locals and moves them into the members at the end, so an exception on the
// way leaves the earlier settings whole.
void DesktopPhone::LoadSettings(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw IoError("Desktop phone settings \"" + path +
                      "\" cannot be read: " + std::strerror(errno));
    }
    std::stringstream text;
    text << file.rdbuf();
    const std::string where = "Desktop phone settings \"" + path + "\"";
    const Json settings = ParseJson(text.str(), where);
    if (!settings.is_object()) {
        throw FormatError(where + " is not a JSON object");
    }

    std::map<std::string, Answer, std::less<>> answers;
    std::vector<std::string> failures;
    // Starts from the defaults: a trigger the file leaves out keeps its usual answer, while one
    // given an empty array stays silent.
    auto sdk = DefaultSdk();
    for (const auto& [key, value] : settings.items()) {
        if (key == "answers") {
            if (!value.is_object()) {
                throw FormatError(where + ": \"answers\" is not an object");
            }
            for (const auto& [method, answer] : value.items()) {
                if (answer.is_string()) {
                    answers[method] = answer.get<std::string>();
                } else if (answer.is_number_integer()) {
                    // Kept as a number, which CallLong can return directly and CallString writes
                    // out as text.
                    answers[method] = answer.get<int64_t>();
                } else {
                    throw FormatError(where + ": the answer of \"" + method +
                                      "\" is neither a text nor a whole number");
                }
            }
        } else if (key == "failures") {
            if (!value.is_array()) {
                throw FormatError(where + ": \"failures\" is not an array");
            }
            for (const auto& method : value) {
                if (!method.is_string()) {
                    throw FormatError(where + ": \"failures\" holds a non-text");
                }
                failures.push_back(method.get<std::string>());
            }
        } else if (key == "sdk") {
            if (!value.is_object()) {
                throw FormatError(where + ": \"sdk\" is not an object");
            }
            for (const auto& [trigger, list] : value.items()) {
                if (std::find(std::begin(kTriggers), std::end(kTriggers), trigger) ==
                    std::end(kTriggers)) {
                    throw FormatError(where + ": \"sdk\" has an unknown call \"" + trigger + "\"");
                }
                if (!list.is_array()) {
                    throw FormatError(where + ": the answers of \"" + trigger +
                                      "\" are not an array");
                }
                std::vector<SdkAnswer> scripted;
                for (size_t i = 0; i < list.size(); ++i) {
                    scripted.push_back(ReadAnswer(
                        list[i], where + ": answer " + std::to_string(i) + " of " + trigger));
                }
                // Replaces the trigger's whole list; the default answer is not kept beside the
                // scripted ones.
                sdk[trigger] = std::move(scripted);
            }
        } else {
            throw FormatError(where + " has an unknown key \"" + key + "\"");
        }
    }
    // Replaces rather than merges: a section absent from this file goes back to empty or, for the
    // SDK, to the defaults.
    m_answers = std::move(answers);
    m_failures = std::move(failures);
    m_sdk = std::move(sdk);
}

std::vector<std::string> DesktopPhone::CallNames() const {
    std::vector<std::string> names;
    for (const auto& call : m_calls) {
        names.push_back(call.method);
    }
    return names;
}

size_t DesktopPhone::PendingCopies() const {
    std::lock_guard lock(m_copyMutex);
    // A job being copied has already left the queue, so it is counted separately. RunCopies lowers
    // that count after posting the result, so 0 means the results are posted, though perhaps not
    // yet delivered.
    return m_copies.size() + m_copying;
}

int64_t DesktopPhone::FreeMegabytes(const std::string& path) {
    fs::path probe = fs::path(path).lexically_normal();
    std::error_code error;
    // statvfs needs a path that exists, so this climbs to the nearest existing ancestor; the data
    // folder may not have been created yet.
    while (!fs::exists(probe, error) && probe.has_parent_path() && probe != probe.parent_path()) {
        probe = probe.parent_path();
    }
    struct statvfs info {};
    if (statvfs(probe.c_str(), &info) != 0) {
        throw AndroidJavaException("getSDCardFreeSpace: cannot ask the file system of \"" +
                                   probe.string() + "\": " + std::strerror(errno));
    }
    // Widened to 64 bits before multiplying, and rounded down by the division: 1000000 blocks of
    // 4096 bytes are 3906.25 MB and give 3906.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize) /
           (1024 * 1024);
}

void DesktopPhone::Call(std::string_view method, const std::vector<std::string>& args) {
    Dispatch(method, args);
}

// Leaves the lookup and conversion to CallLong and then refuses values beyond an int instead of
// cutting them off.
int DesktopPhone::CallInt(std::string_view method, const std::vector<std::string>& args) {
    const int64_t value = CallLong(method, args);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw AndroidJavaException(std::string(method) + " answered " + std::to_string(value) +
                                   ", which does not fit an int");
    }
    return static_cast<int>(value);
}

int64_t DesktopPhone::CallLong(std::string_view method, const std::vector<std::string>& args) {
    auto answer = Dispatch(method, args);
    if (!answer) {
        throw AndroidJavaException(std::string(method) + " returns nothing");
    }
    if (const auto* number = std::get_if<int64_t>(&*answer)) {
        return *number;
    }
    const auto& text = std::get<std::string>(*answer);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12" passes, while "12 MB" and an empty text are refused.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw AndroidJavaException(std::string(method) + " answered \"" + text +
                                   "\", which is not a whole number");
    }
    return value;
}

std::string DesktopPhone::CallString(std::string_view method,
                                     const std::vector<std::string>& args) {
    auto answer = Dispatch(method, args);
    if (!answer) {
        throw AndroidJavaException(std::string(method) + " returns nothing");
    }
    // A whole number is accepted here too and becomes decimal text, so the settings file may give
    // either form.
    if (const auto* number = std::get_if<int64_t>(&*answer)) {
        return std::to_string(*number);
    }
    return std::get<std::string>(*answer);
}

void DesktopPhone::loginABC() {
    Dispatch("loginABC", {});
}

void DesktopPhone::KorviPay(const std::string& order) {
    Dispatch("KorviPay", {order});
}

std::optional<DesktopPhone::Answer> DesktopPhone::Dispatch(std::string_view method,
                                                           const std::vector<std::string>& args) {
    // Recorded first, so that calls that fail or are unknown show up in CallNames() too.
    m_calls.push_back({std::string(method), args});
    if (std::find(m_failures.begin(), m_failures.end(), method) != m_failures.end()) {
        throw AndroidJavaException(std::string(method) + " failed, as the settings file asks");
    }
    // A fixed answer replaces the built-in behaviour along with its effects: with "Login" among
    // the answers, no SDK reply is sent.
    if (auto answer = m_answers.find(method); answer != m_answers.end()) {
        return answer->second;
    }
    return BuiltIn(method, args);
}

// An empty result marks a method that returns nothing; CallLong and CallString turn it into an
// exception, and Call ignores it.
std::optional<DesktopPhone::Answer> DesktopPhone::BuiltIn(std::string_view method,
                                                          const std::vector<std::string>& args) {
    if (method == "getSDCardFreeSpace") {
        return FreeMegabytes(m_dataPath);
    }
    if (method == "getIMEI") {
        return Imei();
    }
    if (method == "initFileExt") {
        // Opening and closing a batch only sets a flag; queued copies run either way.
        m_batchOpen = true;
    } else if (method == "closeFileExt") {
        m_batchOpen = false;
    } else if (method == "CopyAssetRes") {
        QueueCopy(args);
    } else if (method == "doRestart") {
        // A restart without an argument is recorded as an empty text. The record is made before
        // the handler runs, so the handler finds it there.
        m_restarts.push_back(args.empty() ? std::string() : args[0]);
        if (m_restartHandler) {
            m_restartHandler(m_restarts.back());
        } else {
            Debug::Log("Desktop phone: restart requested, but no restart handler is installed");
        }
    } else if (method == "InitGameChannelId") {
        if (args.size() != 1) {
            throw AndroidJavaException("InitGameChannelId expects one channel id");
        }
        m_channelId = args[0];
    } else if (method == "Login" || method == "PayMonent" || method == "loginABC" ||
               method == "KorviPay") {
        RunSdk(std::string(method), args);
    } else if (method != "ExInterface") {
        // ExInterface is accepted and does nothing; other names that match no branch end here.
        throw AndroidJavaException("java.lang.NoSuchMethodError: the activity has no method \"" +
                                   std::string(method) + "\"");
    }
    return std::nullopt;
}

// Queues the scripted answers of one trigger and returns at once; none is delivered from inside
// the call.
void DesktopPhone::RunSdk(const std::string& trigger, const std::vector<std::string>& args) {
    auto scripted = m_sdk.find(trigger);
    if (scripted == m_sdk.end()) {
        return;
    }
    // Fetched once, so that {imei} and {uid} agree across the answers to this call.
    const std::string imei = Imei();
    for (const SdkAnswer& answer : scripted->second) {
        std::vector<std::pair<std::string, std::string>> fields = {
            {"{token}", FakeSessionToken()}, {"{uid}", "desktop-" + imei}, {"{imei}", imei}};
        // Arguments are numbered from 0, so the order passed to KorviPay fills {arg0}. A
        // placeholder without a matching argument stays in the text as it is.
        for (size_t i = 0; i < args.size(); ++i) {
            fields.emplace_back("{arg" + std::to_string(i) + "}", args[i]);
        }
        // Filled in on a copy, so the script keeps its placeholders for the next call.
        Json payload = answer.payload;
        Substitute(payload, fields);
        // A text payload is sent as it stands, without JSON quotes; anything else is sent as JSON
        // text.
        PendingAnswer pending{m_alive,
                              answer.receiver,
                              payload.is_string() ? payload.get<std::string>() : payload.dump(),
                              0,
                              0.0,
                              std::holds_alternative<int>(answer.delay)};
        if (pending.inFrames) {
            // At least 1, since an answer needs one drain to be delivered: delays of 0 and 1 both
            // arrive at the first run.
            pending.framesLeft = std::max(1, std::get<int>(answer.delay));
        } else {
            // Counted from the call, not from the first drain; delivery comes at the first drain
            // at or after that time.
            pending.dueTime = Time::UnscaledTime() + std::get<double>(answer.delay);
        }
        MainThread::Post(std::move(pending));
    }
}

// Returns the same id throughout: from memory, else from the file, else newly made and stored for
// later runs.
std::string DesktopPhone::Imei() {
    if (!m_imei.empty()) {
        return m_imei;
    }
    const fs::path file = fs::path(m_dataPath) / "desktop-phone" / "imei";
    std::string stored;
    // A file that does not open leaves `stored` empty, which counts as a first run and gives no
    // warning.
    if (std::ifstream in(file); in) {
        std::getline(in, stored);
    }
    const bool valid = stored.size() == 15 && std::all_of(stored.begin(), stored.end(), [](char c) {
                           return c >= '0' && c <= '9';
                       });
    if (valid) {
        m_imei = stored;
        return m_imei;
    }
    if (!stored.empty()) {
        Debug::LogWarning("Desktop phone: the stored id in \"" + file.string() +
                          "\" is malformed; a new one is made");
    }
    // The prefix and 13 digits make 15 characters, the length the check above demands when the
    // file is read again.
    m_imei = "86" + RandomDigits(13);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // Written beside the real file and then renamed over it, so an interrupted write does not
    // leave half an id under the final name.
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << m_imei << '\n';
        // Flushed by hand because a failed write might otherwise show only when the stream closes,
        // where nobody would check it.
        if (!out.flush()) {
            error = std::make_error_code(std::errc::io_error);
        }
    }
    if (!error) {
        fs::rename(temporary, file, error);
    }
    if (error) {
        // Not fatal: the new id still serves this phone, but a later run will make another.
        Debug::LogWarning("Desktop phone: the id cannot be kept in \"" + file.string() +
                          "\": " + error.message());
    }
    return m_imei;
}

void DesktopPhone::QueueCopy(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        throw AndroidJavaException("CopyAssetRes expects a source and a destination");
    }
    {
        // Source and destination are queued unchecked; CopyOne judges them on the worker, so a bad
        // path is logged later instead of thrown here.
        std::lock_guard lock(m_copyMutex);
        m_copies.push_back({args[0], args[1]});
    }
    // The worker starts with the first copy and then stays until the destructor joins it.
    if (!m_worker.joinable()) {
        m_worker = std::thread([this] { RunCopies(); });
    }
    m_copyWake.notify_one();
}

// Body of the worker thread. The mutex is held except while a file is copied and its result
// posted.
void DesktopPhone::RunCopies() {
    std::unique_lock lock(m_copyMutex);
    while (true) {
        // The condition is tested before sleeping and after each wake, so a job queued before the
        // wait began is not missed.
        m_copyWake.wait(lock, [this] { return m_stop || !m_copies.empty(); });
        // Stopping goes before any work left in the queue.
        if (m_stop) {
            return;
        }
        CopyJob job = std::move(m_copies.front());
        m_copies.pop_front();
        // Raised under the same lock that took the job out, so PendingCopies() does not see a
        // moment in which the job is in neither count.
        ++m_copying;
        // Lets the main thread queue more jobs and ask for the count during a long copy.
        lock.unlock();
        std::string error;
        // An exception leaving the thread function would end the program, so it becomes an error
        // text like the other failures.
        try {
            error = CopyOne(job);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        // Scripts are called from the main thread, not from here. The job and the error are
        // captured by value because the locals are gone by then.
        MainThread::Post([alive = std::weak_ptr<int>(m_alive), job, error] {
            if (alive.expired()) {
                return;
            }
            if (!error.empty()) {
                Debug::LogError("CopyAssetRes \"" + job.source + "\" -> \"" + job.destination +
                                "\" failed: " + error);
            }
            // Sent after a failure as well, with the destination as its argument; the failure
            // itself shows only in the log.
            SendToReceiverObject("androidCopyFileCall", job.destination);
        });
        lock.lock();
        --m_copying;
    }
}

// Returns an empty text on success and otherwise the reason for RunCopies to report. Both paths
// are checked before anything is created.
std::string DesktopPhone::CopyOne(const CopyJob& job) const {
    const fs::path source(job.source);
    const fs::path relativeSource = source.lexically_normal();
    // Judged after normalising: "a/../b" is simply "b" and passes, while "../b" is refused.
    if (source.is_absolute() || ClimbsOut(relativeSource)) {
        return "the source is not a path inside the package's StreamingAssets";
    }
    const fs::path destination(job.destination);
    if (!destination.is_absolute()) {
        return "the destination is not an absolute path";
    }
    const fs::path target = destination.lexically_normal();
    // For a data folder "/data", the target "/data/a/b" gives "a/b" and passes, while "/other/x"
    // gives "../other/x" and is refused. "." is the data folder itself, and a target with a
    // trailing separator names no file.
    const fs::path inData = target.lexically_relative(Folder(m_dataPath));
    if (ClimbsOut(inData) || inData == "." || !target.has_filename()) {
        return "refused: the destination lies outside the data folder \"" + m_dataPath + "\"";
    }
    const fs::path from = Folder(m_packagePath) / "StreamingAssets" / relativeSource;
    std::error_code error;
    if (!fs::is_regular_file(from, error)) {
        return "the source \"" + from.string() + "\" is missing";
    }
    // Folders that already exist are no error, so repeated copies into the same place work.
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return "cannot create \"" + target.parent_path().string() + "\": " + error.message();
    }
    // An existing file is replaced, so copying the same asset again succeeds.
    fs::copy_file(from, target, fs::copy_options::overwrite_existing, error);
    if (error) {
        return "cannot copy to \"" + target.string() + "\": " + error.message();
    }
    return {};
}

}  // namespace engine
