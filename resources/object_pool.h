#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace Tessel {

// The type-independent face of a typed pool, so pools of different types share one table.
class IObjectPool {
  public:
    virtual ~IObjectPool() = default;
};

// A pool of plain objects of T. Elements are shared objects, so the element handed out again is
// the very one that was released.
template <class T>
class ObjectPool : public IObjectPool {
  public:
    using Element = std::shared_ptr<T>;
    using Action = std::function<void(const Element&)>;

    ObjectPool(Action actionOnGet = {}, Action actionOnRelease = {})
        : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

    int countAll() const { return m_countAll; }
    int countInactive() const { return static_cast<int>(m_Stack.size()); }
    int countActive() const { return m_countAll - countInactive(); }

    // The last released element (after the get-callback), or a new default-made T when none is
    // waiting; a new element does not pass the get-callback.
    Element Get() {
        if (m_Stack.empty()) {
            ++m_countAll;
            return std::make_shared<T>();
        }
        Element element = std::move(m_Stack.back());
        m_Stack.pop_back();
        if (m_ActionOnGet) {
            m_ActionOnGet(element);
        }
        return element;
    }

    void Release(Element element) {
        if (m_ActionOnRelease) {
            m_ActionOnRelease(element);
        }
        m_Stack.push_back(std::move(element));
    }

  private:
    std::vector<Element> m_Stack;
    Action m_ActionOnGet;
    Action m_ActionOnRelease;
    int m_countAll = 0;
};

}  // namespace Tessel
