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

// Helpers offered to scripts. It is a component because the report transport runs its requests as
// routines on the component's object; helpers that need no object are static members.
class GameUtils : public engine::Behaviour {
  public:
    // Starts SendGet on this component. The callbacks are accepted for the scripts' sake and
    // never called: reports are fire-and-forget.
    void SendHttp(std::string_view Url, std::string_view datastr,
                  std::function<void(const std::string&)> onDone, std::function<void(int)> onFail);

    // GETs Url + "a=" + UrlEncode(datastr) and writes the error text, or else the body, to the
    // information log. No retry and no time limit of its own.
    engine::Routine SendGet(std::string Url, std::string datastr);
};

}  // namespace Tessel
