#pragma once

#include <typeinfo>

namespace dravo::testsupport {

// The dynamic class of an object; a function, so that dereferencing an owner pointer inside
// typeid does not read as a side effect.
template <class T>
const std::type_info& typeOf(const T& object) {
    return typeid(object);
}

}  // namespace dravo::testsupport
