# Every target of the project builds with these warnings. They become errors only where we ask for
# it (our own test builds): a user or packager with another compiler must still get a build.
option(KARVEL_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic)
if(KARVEL_WERROR)
  add_compile_options(-Werror)
endif()
