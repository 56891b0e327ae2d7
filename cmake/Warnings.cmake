# -Werror for the builds of `make test`, so that a new warning cannot land.
option(ORVANTHE_WERROR "Treat warnings as errors" OFF)

# An implicit conversion that can change a value (a narrowing, a sign) is written out as a cast.
set(ORVANTHE_CONVERSION_WARNINGS -Wconversion -Wsign-conversion)

function(orvanthe_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers
    ${ORVANTHE_CONVERSION_WARNINGS})
  if(ORVANTHE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # Under the sanitizers GCC 12 sees uninitialised members inside the standard library's
    # <regex> where there are none; it stays a warning there.
    if(ORVANTHE_SANITIZE)
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()
