# The libraries of the platform, found once for the whole tree.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3 fftw3f)
# Sound devices (the ALSA back-end on Linux).
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
# The sound card's mixers and hardware formats.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
# Sample-rate conversion (the sound card's inputs, the measuring chain).
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(TBB REQUIRED CONFIG)
# XML documents (the genetic algorithm's settings).
find_package(pugixml REQUIRED CONFIG)
# Animated GIF films of the program's windows (the set-up keeps the encoder).
find_package(GIF REQUIRED)
# Enhanced metafiles (picture export); Debian's package has no CMake or pkg-config file.
find_path(LIBEMF_INCLUDE_DIR libEMF/emf.h REQUIRED)
find_library(LIBEMF_LIBRARY EMF REQUIRED)
add_library(LibEMF::EMF UNKNOWN IMPORTED)
set_target_properties(LibEMF::EMF PROPERTIES IMPORTED_LOCATION ${LIBEMF_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LIBEMF_INCLUDE_DIR})
find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
if(TELVO_WITH_UI)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network Test)
  # Printing and picture export of the drawn views.
  find_package(Qt6 6.4 REQUIRED COMPONENTS PrintSupport Svg Charts)
  # The OpenGL walk-through: legacy GL and GLU in a compatibility-profile context.
  find_package(Qt6 6.4 REQUIRED COMPONENTS OpenGL OpenGLWidgets)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
endif()
if(TELVO_WITH_BENCH)
  find_package(benchmark REQUIRED)
  # The scene and measured-data files of the measured rooms.
  find_package(yaml-cpp REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
endif()
