/*
 * Turns start-up messages into what the loading panel shows: progress bars, counters, changing
 * pictures and one shared dialog. Awake finds the panel's parts and then registers for the
 * messages; OnMessage checks each body's type and passes it to the progress drawing or to a
 * Show...Panel method. Those methods describe their dialog in a DialogContent, which OpenDialog
 * applies, and the confirm buttons of several of them call back into GameManager to carry on the
 * start-up. Parts may be absent, or dropped by DestroyLoadingGO while messages still arrive, so
 * the handlers test their references before use.
 */
#include "frame/loading_manager.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "engine/assets/packaged_assets.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "frame/app_const.h"
#include "frame/default_i18n_config.h"
#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/manager_name.h"
#include "frame/noti_const.h"
#include "platform/platform_manager.h"
#include "util/util.h"

namespace Tessel {

// What OpenDialog needs to fill the shared dialog. The Show...Panel methods build it with
// designated initializers, which must follow the declaration order, so moving a field here breaks
// those calls. An empty optional means "leave what is there", which lets text from an earlier
// dialog remain.
struct LoadingManager::DialogContent {
    const char* name = "";
    engine::Ref<engine::Text> title{};  // empty: the title stays as it is
    engine::Ref<engine::Text> body{};
    std::optional<int> titleId{};
    std::string bodyText{};
    bool cancelShown = true;
    std::optional<int> confirmCaption{};  // empty: the caption stays as it is
    std::optional<int> cancelCaption{};
    std::function<void()> confirm{};
    std::function<void()> cancel{};
};

namespace {

constexpr const char* kPanelPath = "Canvas/Layer0/LoadingPanel";
constexpr const char* kPicture1Path = "Canvas/Layer0/LoadingPanel/1/Des1";
constexpr const char* kPicture2Path = "Canvas/Layer0/LoadingPanel/2/Des2";
constexpr float kRotationSeconds = 5.0f;
constexpr float kFillStep = 0.2f;
// Number of picture pairs, not of pictures: each slot draws from 18 numbers, one slot the odd and
// the other the even ones.
constexpr int kPictureTableSize = 18;

// Passes a null base through as a null result, so Awake and Start can chain lookups and test once
// at the end.
engine::Transform* FindTransform(engine::Transform* base, std::string_view path) {
    return base ? base->Find(path) : nullptr;
}

engine::GameObject* FindObject(engine::Transform* base, std::string_view path) {
    auto* found = FindTransform(base, path);
    if (!found) {
        engine::Debug::LogWarning("the loading panel has no '" + std::string(path) + "'");
        return nullptr;
    }
    return &found->GetGameObject();
}

// Returns null both when the object is missing and when it has no T, with a different warning for
// each, so the log tells a wrong path from a wrong component. Callers store the null as an empty
// reference.
template <class T>
T* FindPart(engine::Transform* base, std::string_view path) {
    auto* object = FindObject(base, path);
    if (!object) {
        return nullptr;
    }
    auto* part = object->GetComponent<T>();
    if (!part) {
        engine::Debug::LogWarning("the loading panel's '" + std::string(path) +
                                  "' lacks its component");
    }
    return part;
}

// The panel is looked up beneath the game manager's transform. Just the missing-reference error
// becomes a null result here; other exceptions pass on to the caller.
engine::Transform* GameManagerTransform() {
    try {
        return &Facade::AppGameManager().GetTransform();
    } catch (const engine::MissingReferenceError& error) {
        engine::Debug::LogWarning(std::string("the loading screen finds no panel: ") +
                                  error.what());
        return nullptr;
    }
}

// The whole part of p x 100 and "%"; NaN (a 0/0 pair) reads 0.
std::string PercentText(float progress) {
    // Rounds down, so 0.256 reads "25%" and 100% does not appear before the work is complete.
    double percent = std::floor(static_cast<double>(progress * 100.0f));
    // Must come before the clamp: std::clamp does not remove a NaN, and converting one to int is
    // undefined.
    if (std::isnan(percent)) {
        percent = 0;
    }
    constexpr double kMax = std::numeric_limits<int>::max();
    constexpr double kMin = std::numeric_limits<int>::min();
    // The clamp keeps the conversion to int defined when the total was 0: 5/0 is infinity and ends
    // at the largest int.
    return std::to_string(static_cast<int>(std::clamp(percent, kMin, kMax))) + "%";
}

// Gives "" for a text that is absent or hidden, so ReadDisplay reports what the player can see
// rather than what a hidden label still holds.
std::string ShownText(const engine::Ref<engine::Text>& text) {
    return text && text->GetGameObject().ActiveInHierarchy() ? text->GetText() : std::string();
}

bool Shown(const engine::Component* part) {
    return part && part->GetGameObject().ActiveInHierarchy();
}

// std::any_cast matches the exact stored type, so both ways of sending a text are tried in turn. A
// null const char* counts as no text, because building a std::string from it would be undefined.
std::optional<std::string> BodyAsText(const MessageBody& body) {
    if (auto* text = std::any_cast<std::string>(&body)) {
        return *text;
    }
    if (auto* text = std::any_cast<const char*>(&body); text && *text) {
        return std::string(*text);
    }
    return std::nullopt;
}

// Accepts float, double, int and long long and narrows them to float. The match is by exact type,
// so a sender using another number type, such as unsigned, gets no value until a case for it is
// added.
std::optional<float> BodyAsFloat(const MessageBody& body) {
    if (auto* value = std::any_cast<float>(&body)) {
        return *value;
    }
    if (auto* value = std::any_cast<double>(&body)) {
        return static_cast<float>(*value);
    }
    if (auto* value = std::any_cast<int>(&body)) {
        return static_cast<float>(*value);
    }
    if (auto* value = std::any_cast<long long>(&body)) {
        return static_cast<float>(*value);
    }
    return std::nullopt;
}

// Takes the first two elements as done and total; further elements are ignored, and a shorter
// vector yields no value, just as a wrong type does.
std::optional<std::pair<float, float>> BodyAsPair(const MessageBody& body) {
    if (auto* values = std::any_cast<std::vector<float>>(&body); values && values->size() >= 2) {
        return std::pair((*values)[0], (*values)[1]);
    }
    if (auto* values = std::any_cast<std::vector<double>>(&body); values && values->size() >= 2) {
        return std::pair(static_cast<float>((*values)[0]), static_cast<float>((*values)[1]));
    }
    return std::nullopt;
}

// A body of the wrong type costs just that message: it is logged with its content, and the panel
// keeps its last state.
void BadBody(const IMessage& message, const char* expected) {
    engine::Debug::LogError("the loading screen ignores \"" + message.Name() + "\": its body (" +
                            BodyText(message.Body()) + ") is not " + expected);
}

void Quit() {
    engine::Application::Quit();
}

// The start-up driver's operation, or a warning when there is no driver.
void WithStartUpDriver(const char* operation, void (GameManager::*call)()) {
    // Looked up at the moment of the click, so the callback holds no pointer to a driver that may
    // have gone since the dialog opened.
    auto* driver = AppFacade::Instance().GetManager<GameManager>(ManagerName::Game);
    if (!driver) {
        engine::Debug::LogWarning(std::string("no start-up driver is registered as \"") +
                                  ManagerName::Game + "\": " + operation + " is skipped");
        return;
    }
    (driver->*call)();
}

// Builds a confirm action that closes the dialog and then runs a start-up operation. The operation
// text is kept as a bare pointer, so pass a string literal or something else that outlives the
// button's listener.
std::function<void()> HideThen(engine::Ref<engine::GameObject> dialog, const char* operation,
                               void (GameManager::*call)()) {
    return [dialog, operation, call] {
        // Hidden before the call, because the operation may itself open the next dialog on the
        // same object; hiding afterwards would close that one. The reference is tested because the
        // panel can be destroyed while the listener still exists.
        if (dialog) {
            dialog->SetActive(false);
        }
        WithStartUpDriver(operation, call);
    };
}

}  // namespace

// The names Awake registers for. OnMessage chooses its branch by name, so a new message needs both
// an entry here and a branch there.
const std::vector<std::string> LoadingManager::MessageList = {
    NotiConst::UPDATE_MESSAGE,     NotiConst::UPDATE_EXTRACT,
    NotiConst::UPDATE_DOWNLOAD,    NotiConst::UPDATE_PROGRESS,
    NotiConst::UPDATE_BAR,         NotiConst::UPDATE_UPDATEFAIL,
    NotiConst::UPDATE_APKDOWNLOAD, NotiConst::UPDATE_NOWIFI,
    NotiConst::UPDATE_NONET,       NotiConst::UPDATE_HOTFIX_MESSAGE,
    NotiConst::UPDATE_BARDOWNLOAD, NotiConst::UPDATE_ApaceNotEnough,
    NotiConst::APP_RESTART,
};

std::string LoadingManager::PictureName(int number) {
    return "res_cn/loading_des" + std::to_string(number);
}

void LoadingManager::Awake() {
    des1.Reset();
    des2.Reset();
    engine::Transform* root = GameManagerTransform();
    engine::Transform* panel = FindTransform(root, kPanelPath);
    if (!panel) {
        engine::Debug::LogWarning(std::string("the loading screen has no panel at '") + kPanelPath +
                                  "'");
    } else {
        // From here on, a part that is not found leaves its reference empty and a warning in the
        // log; the rest of the panel goes on working.
        m_LoadingPanel = &panel->GetGameObject();
        m_leftLoadPros = FindPart<engine::Image>(panel, "schedule/SdRate/SdBottom");
        m_rightLoadPros = FindPart<engine::Image>(panel, "schedule/SdRate/SdTop");
        m_text = FindPart<engine::Text>(panel, "schedule/Synchronization/TxtRate");
        m_text2 = FindPart<engine::Text>(panel, "schedule/Download/TxtNum");
        m_text3 = FindPart<engine::Text>(panel, "schedule/DownloadSize/TxtNum");
        m_text4 = FindPart<engine::Text>(panel, "schedule/Synchronization/TxtSynchronization");
        m_dialog = FindObject(root, std::string(kPanelPath) + "/CommonDialog");
        m_downloadGo = FindObject(panel, "schedule/Download");
        m_synGo = FindObject(panel, "schedule/Synchronization");
        m_hotfixTxt = FindPart<engine::Text>(panel, "schedule/hotfixTxt");
    }
    if (m_dialog) {
        engine::Transform* dialog = &m_dialog->GetTransform();
        m_dialogCont = FindPart<engine::Text>(dialog, "Dialog_1/contentText");
        m_dialogTitle = FindPart<engine::Text>(dialog, "Dialog_1/titleText");
        m_restartTitle = FindPart<engine::Text>(dialog, "Dialog/titleText");
        m_restartCont = FindPart<engine::Text>(dialog, "Dialog/contentText");
        m_btnSure = FindPart<engine::Button>(dialog, "Buttons/btnSure");
        m_btnCancel = FindPart<engine::Button>(dialog, "Buttons/btnCancel");
        m_textSure = FindPart<engine::Text>(dialog, "Buttons/btnSure/textSure");
        m_textCancel = FindPart<engine::Text>(dialog, "Buttons/btnCancel/textCancel");
        // ReadDisplay reads the title and body through these two references. They begin at the
        // ordinary pair, and OpenDialog moves them when a dialog uses the restart pair.
        m_shownTitle = m_dialogTitle;
        m_shownCont = m_dialogCont;
    }
    // Loaded before registering, since a message can open a dialog at once and its texts come from
    // this configuration. Registration happens even without a panel; the handlers then find empty
    // references.
    DefaultI18nConfig::LoadConfig();
    RegisterMessage(*this, MessageList);
}

void LoadingManager::Start() {
    engine::Transform* root = GameManagerTransform();
    if (auto* picture = FindTransform(root, kPicture1Path)) {
        des1 = picture->GetGameObject().GetComponent<engine::RawImage>();
    }
    if (auto* picture = FindTransform(root, kPicture2Path)) {
        des2 = picture->GetGameObject().GetComponent<engine::RawImage>();
    }
    // With the language "cn" the pictures are chosen at once; otherwise the panel keeps its own
    // until the first rotation, five seconds later.
    if (AppConst::AppLanguage == "cn") {
        ChooseLoadingPictures();
    }
    // Kept so that DestroyLoadingGO can stop the endless routine.
    m_rotation = StartCoroutine(RotatePictures());
}

// Plays the fill that StartFillAnimation requests, by a fixed step per frame and so at a speed
// that follows the frame rate. Bars at 0.5 go to 0.7 and 0.9 and finish on the third frame. Both
// bars must be full before it stops; losing either one ends it early.
void LoadingManager::Update() {
    if (!m_autoPlayPros) {
        return;
    }
    if (!m_leftLoadPros || !m_rightLoadPros) {
        m_autoPlayPros = false;
        return;
    }
    m_leftLoadPros->SetFillAmount(m_leftLoadPros->FillAmount() + kFillStep);
    m_rightLoadPros->SetFillAmount(m_rightLoadPros->FillAmount() + kFillStep);
    if (m_leftLoadPros->FillAmount() >= 1.0f && m_rightLoadPros->FillAmount() >= 1.0f) {
        m_autoPlayPros = false;
    }
}

// Waits first and then changes the pictures, so the first set stays for a whole interval. The loop
// has no end of its own.
engine::Routine LoadingManager::RotatePictures() {
    for (;;) {
        co_await engine::WaitForSeconds{kRotationSeconds};
        ChooseLoadingPictures();
    }
}

void LoadingManager::ChooseLoadingPictures() {
    std::uniform_int_distribution<int> pick(0, kPictureTableSize - 1);
    // A draw of 0 to 17 gives the odd numbers 1 to 35 here and the even numbers 2 to 36 below, so
    // the two slots cannot show the same picture at once. The draws are independent of earlier
    // ones, so a picture may come up twice in a row.
    int odd = 2 * pick(m_random) + 1;
    int even = 2 * pick(m_random) + 2;
    if (des1) {
        des1->SetTexture(engine::PackagedAssets::LoadTexture(PictureName(odd)));
    }
    if (des2) {
        des2->SetTexture(engine::PackagedAssets::LoadTexture(PictureName(even)));
    }
}

// Dispatches by message name. A body of the wrong type is reported through BadBody and changes
// nothing on the panel.
void LoadingManager::OnMessage(IMessage& message) {
    const std::string& name = message.Name();
    const MessageBody& body = message.Body();
    if (name == NotiConst::UPDATE_MESSAGE || name == NotiConst::UPDATE_EXTRACT) {
        if (auto text = BodyAsText(body)) {
            SetProgressText(*text);
        } else {
            BadBody(message, "a text");
        }
    } else if (name == NotiConst::UPDATE_PROGRESS || name == NotiConst::UPDATE_BAR ||
               name == NotiConst::UPDATE_BARDOWNLOAD) {
        auto pair = BodyAsPair(body);
        if (!pair) {
            BadBody(message, "a pair of numbers");
            return;
        }
        auto [done, total] = *pair;
        // UPDATE_PROGRESS moves the bars without touching the stored counters, so the labels drawn
        // with it repeat the last pair from UPDATE_BAR or UPDATE_BARDOWNLOAD.
        bool record = name != NotiConst::UPDATE_PROGRESS;
        if (record) {
            // Stored before drawing, because DrawProgress takes the counter texts from these
            // members. An UPDATE_BAR of 3 and 12 thus shows 3 of 12 along with "25%".
            fileCount = total;
            curFileIndex = done;
        }
        // A zero total is not rejected: float division gives infinity, or NaN for 0/0. NaN fails
        // the ">= 1" test in the setters, is drawn directly and reads "0%".
        if (name == NotiConst::UPDATE_BARDOWNLOAD) {
            SetProgressDownLoad(done / total);
        } else {
            SetProgress(done / total);
        }
        // Armed after drawing, so the first complete pair still shows 100% and only the next
        // complete value plays the fill.
        if (record) {
            ArmFillAnimation(done, total);
        }
    } else if (name == NotiConst::UPDATE_UPDATEFAIL) {
        ShowUpdateFailPanel(true);
    } else if (name == NotiConst::UPDATE_APKDOWNLOAD) {
        if (auto url = BodyAsText(body)) {
            ShowApkDownloadPanel(*url);
        } else {
            BadBody(message, "a text");
        }
    } else if (name == NotiConst::UPDATE_NOWIFI) {
        if (auto size = BodyAsFloat(body)) {
            ShowWifiPanel(*size);
        } else {
            BadBody(message, "a number");
        }
    } else if (name == NotiConst::UPDATE_NONET) {
        ShowNoNetPanel();
    } else if (name == NotiConst::UPDATE_HOTFIX_MESSAGE) {
        if (auto text = BodyAsText(body)) {
            if (m_hotfixTxt) {
                m_hotfixTxt->SetText(*text);
            }
        } else {
            BadBody(message, "a text");
        }
    } else if (name == NotiConst::UPDATE_ApaceNotEnough) {
        ShowNotEnoughPanel();
    } else if (name == NotiConst::APP_RESTART) {
        ShowAppRestartPanel();
    }
}

// Lets later complete values play the fill instead of being drawn. It works once, since it clears
// the m_start it depends on. The pair must be equal and be 1 or 111: 1 of 1 arms it, while 5 of 5
// does not, although both are 100%.
void LoadingManager::ArmFillAnimation(float done, float total) {
    if (m_start && done == total && (done == 111.0f || done == 1.0f)) {
        m_needToDownload = false;
        m_start = false;
    }
}

void LoadingManager::SetProgress(float progress) {
    if (!m_leftLoadPros || !m_rightLoadPros) {
        return;
    }
    // While m_needToDownload is set, a full value is drawn like any other, labels included. Once
    // ArmFillAnimation has cleared it, a full value just starts the animation and leaves the
    // labels as they were.
    if (progress >= 1.0f && !m_needToDownload) {
        StartFillAnimation();
    } else {
        DrawProgress(progress, false);
    }
}

// Same rule as SetProgress, but draws the download view, with sizes in megabytes instead of the
// file counter.
void LoadingManager::SetProgressDownLoad(float progress) {
    if (!m_leftLoadPros || !m_rightLoadPros) {
        return;
    }
    if (progress >= 1.0f && !m_needToDownload) {
        StartFillAnimation();
    } else {
        DrawProgress(progress, true);
    }
}

void LoadingManager::SetProgressText(const std::string&) {
    // The status line has no place on this panel; the counters and the phase line say it.
}

// Just raises the flag; Update does the moving from wherever the bars stand, in the frames that
// follow.
void LoadingManager::StartFillAnimation() {
    m_autoPlayPros = true;
}

// Sets both bars and the percent, then the labels of one of two views. The callers must have
// checked both bars, which are used here without a test.
void LoadingManager::DrawProgress(float progress, bool download) {
    if (m_downloadGo) {
        // The file counter sits under this object, so it is hidden during a download and returns
        // with the next ordinary progress value.
        m_downloadGo->SetActive(!download);
    }
    if (m_synGo) {
        // Shown in both views, because the percent text lies under it as well as the phase line.
        m_synGo->SetActive(true);
    }
    m_leftLoadPros->SetFillAmount(progress);
    m_rightLoadPros->SetFillAmount(progress);
    if (m_text) {
        m_text->SetText(PercentText(progress));
    }
    if (download) {
        if (m_text4) {
            m_text4->SetText(DefaultI18nConfig::GetText(16));
        }
        if (m_text3) {
            m_text3->SetText(Util::FloatText(curFileIndex) + "mb/" + Util::FloatText(fileCount) +
                             "mb");
        }
    } else if (m_text2) {
        m_text2->SetText(Util::FloatText(curFileIndex) + "/" + Util::FloatText(fileCount));
    }
}

// Changes visibility alone. The references stay, so messages go on updating a hidden panel and it
// is current when shown again.
void LoadingManager::Show(bool isShow) {
    if (m_LoadingPanel) {
        m_LoadingPanel->SetActive(isShow);
    }
}

void LoadingManager::DestroyLoadingGO() {
    if (m_LoadingPanel) {
        // Stopped before the panel goes, so that the routine does not keep choosing and loading
        // textures for pictures that no longer exist.
        StopCoroutine(m_rotation);
        engine::Object::Destroy(m_LoadingPanel.Get());
    }
    ClearReferences();
}

// Makes later messages harmless without unregistering: the progress setters return early and
// OpenDialog logs a warning. A new reference to a part of the panel belongs in here too.
void LoadingManager::ClearReferences() {
    for (auto* object : {&m_LoadingPanel, &m_dialog, &m_downloadGo, &m_synGo}) {
        object->Reset();
    }
    for (auto* text : {&m_text, &m_text2, &m_text3, &m_text4, &m_dialogCont, &m_hotfixTxt,
                       &m_dialogTitle, &m_restartTitle, &m_restartCont, &m_textSure, &m_textCancel,
                       &m_shownTitle, &m_shownCont}) {
        text->Reset();
    }
    m_leftLoadPros.Reset();
    m_rightLoadPros.Reset();
    des1.Reset();
    des2.Reset();
    m_btnSure.Reset();
    m_btnCancel.Reset();
    // Keeps Update from continuing a fill on bars that have been dropped.
    m_autoPlayPros = false;
}

engine::GameObject* LoadingManager::GetPanelObject() const {
    return m_LoadingPanel.Get();
}

engine::Button* LoadingManager::ConfirmButton() const {
    return m_btnSure.Get();
}

engine::Button* LoadingManager::CancelButton() const {
    return m_btnCancel.Get();
}

// A snapshot of what is visible, or no value once the panel is gone. The dialog fields are filled
// just while the dialog is shown; otherwise they keep their defaults.
std::optional<LoadingManager::Display> LoadingManager::ReadDisplay() const {
    if (!m_LoadingPanel) {
        return std::nullopt;
    }
    Display display;
    display.panelShown = m_LoadingPanel->ActiveInHierarchy();
    display.progress = m_rightLoadPros ? m_rightLoadPros->FillAmount() : 0.0f;
    display.percent = ShownText(m_text);
    display.phase = ShownText(m_text4);
    display.fileCounter = ShownText(m_text2);
    display.downloadedSize = ShownText(m_text3);
    display.hotfix = ShownText(m_hotfixTxt);
    display.dialogShown = m_dialog && m_dialog->ActiveInHierarchy();
    if (display.dialogShown) {
        display.title = ShownText(m_shownTitle);
        display.body = ShownText(m_shownCont);
        display.confirmShown = Shown(m_btnSure.Get());
        display.cancelShown = Shown(m_btnCancel.Get());
        // A caption is reported just for a button that is shown itself.
        display.confirmCaption = display.confirmShown ? ShownText(m_textSure) : "";
        display.cancelCaption = display.cancelShown ? ShownText(m_textCancel) : "";
    }
    return display;
}

// Fills the one dialog object that all Show...Panel methods share, replacing whatever it showed.
// Since the object is reused, each thing a former dialog may have changed has to be set again here
// or deliberately kept.
void LoadingManager::OpenDialog(DialogContent dialog) {
    if (!m_dialog) {
        engine::Debug::LogWarning(std::string("the loading panel has no dialog: the ") +
                                  dialog.name + " dialog is not shown");
        return;
    }
    // Without this, a click would also run the actions of the dialogs opened earlier, because
    // AddListener adds to the list rather than replacing it.
    for (engine::Button* button : {m_btnSure.Get(), m_btnCancel.Get()}) {
        if (button) {
            button->onClick.RemoveAllListeners();
        }
    }
    // No title reference leaves both the text and m_shownTitle alone, so ReadDisplay goes on
    // reporting the previous title. The body differs: m_shownCont follows dialog.body even when
    // that is empty.
    if (dialog.title) {
        if (dialog.titleId) {
            dialog.title->SetText(DefaultI18nConfig::GetText(*dialog.titleId));
        }
        m_shownTitle = dialog.title;
    }
    if (dialog.body) {
        dialog.body->SetText(dialog.bodyText);
    }
    m_shownCont = dialog.body;
    if (m_textSure && dialog.confirmCaption) {
        m_textSure->SetText(DefaultI18nConfig::GetText(*dialog.confirmCaption));
    }
    if (m_textCancel && dialog.cancelCaption) {
        m_textCancel->SetText(DefaultI18nConfig::GetText(*dialog.cancelCaption));
    }
    if (m_btnSure) {
        m_btnSure->GetGameObject().SetActive(true);
        m_btnSure->onClick.AddListener(std::move(dialog.confirm));
    }
    if (m_btnCancel) {
        // Set on each opening, because the restart dialog hides this button and the next dialog
        // may need it back.
        m_btnCancel->GetGameObject().SetActive(dialog.cancelShown);
        m_btnCancel->onClick.AddListener(std::move(dialog.cancel));
    }
    // Activated last, so the dialog appears with its texts and actions already in place.
    m_dialog->SetActive(true);
}

void LoadingManager::ShowUpdateFailPanel(bool isShow) {
    if (!isShow) {
        // Hides the shared dialog whichever one is open, not just the update-failed one.
        if (m_dialog) {
            m_dialog->SetActive(false);
        }
        return;
    }
    OpenDialog(
        {.name = "update-failed",
         .title = m_dialogTitle,
         .body = m_dialogCont,
         .titleId = 6,
         .bodyText = DefaultI18nConfig::GetText(7),
         .confirmCaption = 13,
         .cancelCaption = 14,
         .confirm = HideThen(m_dialog, "the new version check", &GameManager::ReloadWebConfig),
         .cancel = Quit});
}

void LoadingManager::ShowApkDownloadPanel(const std::string& apkUrl) {
    OpenDialog({.name = "package-download",
                .title = m_dialogTitle,
                .body = m_dialogCont,
                .titleId = 6,
                .bodyText = DefaultI18nConfig::GetText(8),
                .confirmCaption = 9,
                .cancelCaption = 10,
                .confirm = [apkUrl] { engine::Application::OpenURL(apkUrl); },
                .cancel = Quit});
}

void LoadingManager::ShowWifiPanel(float fileSize) {
    // GetText takes the values to insert as a list; this text has one, the size with its unit.
    std::string size[] = {Util::FloatText(fileSize) + "Mb"};
    OpenDialog({.name = "mobile-data",
                .title = m_dialogTitle,
                .body = m_dialogCont,
                .titleId = 6,
                .bodyText = DefaultI18nConfig::GetText(11, size),
                .confirmCaption = 9,
                .cancelCaption = 10,
                .confirm = HideThen(m_dialog, "the hot update", &GameManager::StartUpdateResource),
                .cancel = Quit});
}

// Confirming resumes at the extraction check, not at the version check as the update-failed dialog
// does.
void LoadingManager::ShowNoNetPanel() {
    OpenDialog(
        {.name = "no-network",
         .title = m_dialogTitle,
         .body = m_dialogCont,
         .titleId = 6,
         .bodyText = DefaultI18nConfig::GetText(12),
         .confirmCaption = 13,
         .cancelCaption = 14,
         .confirm = HideThen(m_dialog, "the extraction check", &GameManager::CheckExtractResource),
         .cancel = Quit});
}

// Gives no title and no captions, so those of the previous dialog remain. Both buttons quit, as
// the start-up cannot go on without the space.
void LoadingManager::ShowNotEnoughPanel() {
    OpenDialog({.name = "not-enough-space",
                .body = m_dialogCont,
                .bodyText = DefaultI18nConfig::GetText(17),
                .confirm = Quit,
                .cancel = Quit});
}

// The one dialog here that uses the separate restart title and body, and it offers no cancel
// button. The hidden button still gets its caption and action.
void LoadingManager::ShowAppRestartPanel() {
    OpenDialog({.name = "restart",
                .title = m_restartTitle,
                .body = m_restartCont,
                .titleId = 6,
                .bodyText = DefaultI18nConfig::GetText(16),
                .cancelShown = false,
                .confirmCaption = 15,
                .cancelCaption = 14,
                .confirm =
                    [] {
                        // Fetched on the click, like the start-up driver. Without a bridge the
                        // click logs a warning and the dialog stays open.
                        auto* platform = AppFacade::Instance().GetManager<PlatformManager>(
                            ManagerName::ThirdPlatform);
                        if (!platform) {
                            engine::Debug::LogWarning(
                                std::string("no platform bridge is registered as \"") +
                                ManagerName::ThirdPlatform + "\": the restart is skipped");
                            return;
                        }
                        platform->CallMethod("doRestart", {"500"});
                    },
                .cancel = Quit});
}

}  // namespace Tessel
