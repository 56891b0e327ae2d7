// The number of initializers an aggregate takes (an array member counts once per element), so
// that code which must look at every field of a struct can assert it has not missed a new one.
#pragma once

#include <cstddef>

namespace d3d9sw {

namespace field_count_detail {
struct Any {
    template <class T>
    constexpr operator T() const;  // never defined: only asked about in unevaluated contexts
};
}  // namespace field_count_detail

template <class T, class... Taken>
constexpr std::size_t FieldCount() {
    using field_count_detail::Any;
    if constexpr (requires { T{Taken{}..., Any{}}; }) {
        return FieldCount<T, Taken..., Any>();
    } else {
        return sizeof...(Taken);
    }
}

}  // namespace d3d9sw
