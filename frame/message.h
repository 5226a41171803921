#pragma once

#include <any>
#include <string>
#include <string_view>

namespace Tessel {

// A message body: any value (a text, a float, a float array, a pair of code and packet), or
// none.
using MessageBody = std::any;

// The text form of a body: texts and numbers as themselves, float arrays as "[a, b]", none as
// "null"; other values by their type.
std::string BodyText(const MessageBody& body);

class IMessage {
  public:
    virtual ~IMessage() = default;
    virtual std::string ToString() const = 0;
    virtual const std::string& Name() const = 0;
    virtual const MessageBody& Body() const = 0;
    virtual void SetBody(MessageBody body) = 0;
    // Empty when the message has no type.
    virtual const std::string& Type() const = 0;
    virtual void SetType(std::string type) = 0;
};

// A named message with an optional body and type, as the bus carries it.
class Message : public IMessage {
  public:
    explicit Message(std::string name, MessageBody body = {}, std::string type = {})
        : m_name(std::move(name)), m_type(std::move(type)), m_body(std::move(body)) {}

    // "Notification Name: " + name + "\nBody:" + the body's text ("null" without a body).
    std::string ToString() const override;
    const std::string& Name() const override { return m_name; }
    const MessageBody& Body() const override { return m_body; }
    void SetBody(MessageBody body) override { m_body = std::move(body); }
    const std::string& Type() const override { return m_type; }
    void SetType(std::string type) override { m_type = std::move(type); }

  private:
    std::string m_name;
    std::string m_type;
    MessageBody m_body;
};

}  // namespace Tessel
