#pragma once

#include <string>
#include <string_view>

namespace Tessel {

// The voice-chat interface for builds without a voice SDK: every operation does nothing.
class VoiceSDK {
  public:
    virtual ~VoiceSDK() = default;

    virtual void Init(std::string_view /*uId*/, std::string_view /*uName*/) {}
    virtual void Delete() {}
    virtual void OnStartRecord() {}
    virtual std::string OnEndRecord() { return {}; }
    virtual void Play(std::string_view /*url*/) {}
    virtual void DownLoad(std::string_view /*url*/) {}
    virtual void Uploading() {}
};

}  // namespace Tessel
