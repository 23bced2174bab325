// The numbers by which a call names its method: the method's slot in the
// interface's table of functions. Object number 0 is the runtime itself,
// which makes objects of the classes its process registered.
#pragma once

#include <cstdint>

namespace vh::com::method {

inline constexpr std::uint32_t kQueryInterface = 0;

inline constexpr std::uint32_t kGetData = 3;
inline constexpr std::uint32_t kQueryGetData = 5;
inline constexpr std::uint32_t kGetCanonicalFormatEtc = 6;
inline constexpr std::uint32_t kSetData = 7;
inline constexpr std::uint32_t kEnumFormatEtc = 8;
inline constexpr std::uint32_t kDAdvise = 9;
inline constexpr std::uint32_t kDUnadvise = 10;
inline constexpr std::uint32_t kEnumDAdvise = 11;

inline constexpr std::uint32_t kOnDataChange = 3;
inline constexpr std::uint32_t kOnViewChange = 4;
inline constexpr std::uint32_t kOnSave = 6;
inline constexpr std::uint32_t kOnClose = 7;

inline constexpr std::uint64_t kRuntimeObject = 0;
inline constexpr std::uint32_t kActivate = 1;

}  // namespace vh::com::method
