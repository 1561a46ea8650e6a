// How many random cases the long randomised tests run. The sanitisers make every
// case several times slower, so the sanitised build runs fewer of them; the plain
// Linux and Windows builds run them all.
#pragma once

namespace rmxtest {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitisedBuild = true;
#else
inline constexpr bool kSanitisedBuild = false;
#endif

// `plain` cases in the plain builds, `sanitised` in the sanitised one.
template <typename Count>
constexpr Count randomCases(Count plain, Count sanitised) {
  return kSanitisedBuild ? sanitised : plain;
}

}  // namespace rmxtest
