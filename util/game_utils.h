#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace Tessel {

// The URL encoding of report records, over the UTF-8 bytes: space becomes "+"; bytes outside
// 32..126 and the characters @&;:<>=?"'/\!#%+$,{}|^[]` become "%" and two lower-case hex digits;
// every other byte stays as it is.
std::string UrlEncode(std::string_view text);

// How long SendGet waits for its answer: the build setting "http_get_timeout_seconds", 30 s when
// unset. A value that is no positive number of seconds logs an error and gives 30.
double SendGetTimeoutSeconds();

// Helpers offered to scripts. It is a component because the report transport runs its requests as
// routines on the component's object; helpers that need no object are static members.
class GameUtils : public engine::Behaviour {
  public:
    // Asset paths (Art/UI/Icons/Star) to the names bundles and assets go by. The engine's data
    // path is cut out of absolute paths below it.

    // The folder part, lower-cased, separators turned into "_", with ".assetpack" appended:
    // art_ui_icons.assetpack. A path without a folder gives ".assetpack".
    static std::string GetAbName(std::string_view filePath);
    // After the last "/", cut at the first "." and lower-cased (UI/Icon.png gives icon); a path
    // without "/" is only lower-cased (Icon.png gives icon.png).
    static std::string GetFileName(std::string_view filePath);
    // The folder part after the first "/", lower-cased, separators turned into "p":
    // Assets/Art/UI/x.png gives artpui.
    static std::string GetImagePackingTag(std::string_view filePath);

    // Starts SendGet on this component. The callbacks are accepted for the scripts' sake and
    // never called: reports are fire-and-forget.
    void SendHttp(std::string_view Url, std::string_view datastr,
                  std::function<void(const std::string&)> onDone, std::function<void(int)> onFail);

    // GETs Url + "a=" + UrlEncode(datastr) and writes the error text, or else the body, to the
    // information log. No retry; a request still unanswered after SendGetTimeoutSeconds() ends
    // with curl's time-out error, so a silent server never keeps a report's routine alive.
    engine::Routine SendGet(std::string Url, std::string datastr);
};

}  // namespace Tessel
