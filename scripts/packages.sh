# The Debian packages the project builds and runs with, sourced by the scripts.
# dpkg-dev and file let `cpack -G DEB` read the programs' library dependencies.
# The build is Qt 6 (Core, Gui, Widgets, SerialPort, Test, Core5Compat for the
# log's GBK codec, moc and uic); xcb asks an X desktop whether it composites.
# libpq talks to a plant's records database.
K7_BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-5compat-dev
                   libxcb1-dev libssl-dev libpq-dev dpkg-dev file)
# Qt 5.15, which the project keeps building: ./test.sh builds and tests it second.
K7_QT5_PACKAGES=(qtbase5-dev libqt5serialport5-dev libqt5x11extras5-dev)
# Showing the window, and measuring its texts in the tests: a font with Chinese
# and Japanese characters, which the font the forms name is not on Linux.
K7_DISPLAY_PACKAGES=(fonts-wqy-microhei)
# Pictures of the window: a virtual X server and a compositing manager, so the
# translucent dialogs look as they do on a desktop.
K7_SCREENSHOT_PACKAGES=(xvfb xauth xcompmgr "${K7_DISPLAY_PACKAGES[@]}")
# Fuzzing: clang and its libFuzzer and sanitizer runtimes.
K7_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The Debian packages and their checks (man reads the man pages as a person does).
K7_DEB_PACKAGES=(gzip lintian appstream desktop-file-utils man-db)
# The JSON outputs are checked against docs/schema/ in the tests, and the
# yield report's page as a browser draws it, headless; the README's examples
# run in a test, one of them through jq; the records database is a throwaway
# PostgreSQL server each run starts (initdb, pg_ctl).
K7_TEST_PACKAGES=(python3 python3-jsonschema chromium jq postgresql)
# The report benchmark measures beside jq.
K7_BENCH_PACKAGES=(jq)
# The Windows build (scripts/windows/), not installed by ./test.sh: the MinGW-w64
# cross compilers, Wine to run the programs and NSIS for the installer; dpkg-dev
# fetches Debian's Qt source, perl and python3 run Qt's configure; xdotool waits
# for the window, imagemagick takes its picture, and the window's font stands in
# for the one its forms name.
K7_WINDOWS_PACKAGES=(mingw-w64 wine wine64 nsis osslsigncode dpkg-dev perl python3 xz-utils cmake make xvfb xauth xdotool imagemagick
                     "${K7_DISPLAY_PACKAGES[@]}")
