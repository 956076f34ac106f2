#pragma once
#include <utility>

// The core of a property setter that notifies only on change:
//   void Foo::setBar(bool v) { if (assignIfChanged(m_bar, v)) emit barChanged(); }
// Returns whether the member took the new value.
template<class T, class U> bool assignIfChanged(T &member, U &&value)
{
    if (member == value)
        return false;
    member = std::forward<U>(value);
    return true;
}
