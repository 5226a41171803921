#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "frame/base.h"

namespace engine {
class Button;
class GameObject;
class Image;
class RawImage;
class Text;
}  // namespace engine

namespace Tessel {

// The loading screen (registered as "LoadingManager"): shows the start-up progress and the
// dialogs of the start-up sequence on the panel "Canvas/Layer0/LoadingPanel" below the object
// "GameManager". It hears the start-up driver only through bus messages and calls it only from
// dialog buttons. Missing parts of the panel are skipped; once the panel is destroyed, messages
// find nothing to update. Main thread only.
class LoadingManager : public Manager, public IView {
  public:
    // What the panel shows, read from its components.
    struct Display {
        bool panelShown = false;  // the panel is active in the hierarchy
        float progress = 0;       // the upper bar's fill
        std::string percent;
        std::string phase;
        std::string fileCounter;  // empty while its group is hidden
        std::string downloadedSize;
        std::string hotfix;
        bool dialogShown = false;
        // The title and body the last dialog wrote (the restart dialog has its own pair).
        std::string title;
        std::string body;
        bool confirmShown = false;
        bool cancelShown = false;
        std::string confirmCaption;
        std::string cancelCaption;
        bool operator==(const Display&) const = default;
    };

    // The names the manager subscribes to, in subscription order.
    static const std::vector<std::string> MessageList;

    void OnMessage(IMessage& message) override;

    void SetProgress(float progress);
    void SetProgressDownLoad(float progress);
    // The status line of the extraction; the panel has no place for it.
    void SetProgressText(const std::string& str);
    void Show(bool isShow);
    // Stops the picture rotation, destroys the panel and forgets every part of it.
    void DestroyLoadingGO();
    engine::GameObject* GetPanelObject() const;

    void ShowUpdateFailPanel(bool isShow);
    void ShowApkDownloadPanel(const std::string& apkUrl);
    void ShowWifiPanel(float fileSize);
    void ShowNoNetPanel();
    void ShowNotEnoughPanel();
    void ShowAppRestartPanel();

    // Nothing once the panel is gone.
    std::optional<Display> ReadDisplay() const;
    // The dialog's buttons (null when the panel lacks them or is gone).
    engine::Button* ConfirmButton() const;
    engine::Button* CancelButton() const;

    // "res_cn/loading_des" + number: picture 1 shows odd numbers, picture 2 even ones, 1 to 36.
    static std::string PictureName(int number);

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    // A first complete pair (1, 1) or (111, 111) means nothing needs downloading.
    void ArmFillAnimation(float done, float total);
    void DrawProgress(float progress, bool download);
    void StartFillAnimation();
    void ChooseLoadingPictures();
    engine::Routine RotatePictures();
    struct DialogContent;
    // Shows the dialog with its texts; only its own actions stay on the buttons.
    void OpenDialog(DialogContent dialog);
    void ClearReferences();

    engine::Ref<engine::GameObject> m_LoadingPanel;
    engine::Ref<engine::Image> m_leftLoadPros;
    engine::Ref<engine::Image> m_rightLoadPros;
    engine::Ref<engine::Text> m_text;
    engine::Ref<engine::Text> m_text2;
    engine::Ref<engine::Text> m_text3;
    engine::Ref<engine::Text> m_text4;
    engine::Ref<engine::GameObject> m_dialog;
    engine::Ref<engine::Text> m_dialogCont;
    engine::Ref<engine::GameObject> m_downloadGo;
    engine::Ref<engine::GameObject> m_synGo;
    engine::Ref<engine::Text> m_hotfixTxt;
    engine::Ref<engine::RawImage> des1;
    engine::Ref<engine::RawImage> des2;

    // Dialog parts, relative to m_dialog.
    engine::Ref<engine::Text> m_dialogTitle;
    engine::Ref<engine::Text> m_restartTitle;
    engine::Ref<engine::Text> m_restartCont;
    engine::Ref<engine::Button> m_btnSure;
    engine::Ref<engine::Button> m_btnCancel;
    engine::Ref<engine::Text> m_textSure;
    engine::Ref<engine::Text> m_textCancel;
    // The title and body the last dialog wrote.
    engine::Ref<engine::Text> m_shownTitle;
    engine::Ref<engine::Text> m_shownCont;

    bool m_needToDownload = true;
    bool m_start = true;
    bool m_autoPlayPros = false;
    float fileCount = 0;
    float curFileIndex = 0;

    engine::Coroutine m_rotation;
    std::mt19937 m_random{std::random_device{}()};
};

}  // namespace Tessel
