# The Debian packages the project builds and runs with, sourced by the scripts.
K7_BUILD_PACKAGES=(cmake make g++ pkg-config qtbase5-dev libqt5serialport5-dev)
