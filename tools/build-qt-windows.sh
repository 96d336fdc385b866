#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds Qt 5.15 qtbase for x86-64 Windows with Debian's mingw-w64 cross
# compiler, from Debian's own source package, into a cache outside the
# repository. A finished build is reused: the second call returns at once.
#
#   sh tools/build-qt-windows.sh        prints the prefix on its last line
#   sh tools/build-qt-windows.sh fetch  only what needs apt: the packages and
#                                       qtbase's source, so that the build
#                                       itself can run beside other apt users
#
# ZENTIRO_CACHE (default /var/cache/zentiro) chooses where the cache lives.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZENTIRO_CACHE:-/var/cache/zentiro}
prefix="$cache/qt5-win64"
stamp="$prefix/.zentiro-complete"
jobs=$(nproc 2>/dev/null || echo 2)

# Only the modules the program and its tests link, only the plugins the zip
# ships and the tests load (windows, offscreen, the Vista style), and none of
# the widgets and formats it never shows (graphics view, calendars, font and
# colour dialogs, undo, PDF, ODF, movies), so a cold cache builds in about
# half the time. Debian's own host tools of the
# same version (qmake, moc, rcc, uic) stand in for Qt's bootstrapped ones.
# Debian's source leaves out the bundled wintab.h, so no tablet events
# either. The stamp holds these options: a change rebuilds.
host_tools=/usr/lib/qt5/bin
options="-release -shared -opensource -confirm-license
    -external-hostbindir $host_tools
    -nomake examples -nomake tests -no-dbus -no-icu -no-opengl -no-vulkan
    -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -qt-freetype
    -no-libjpeg -no-gif -no-ico -no-direct2d
    -no-sql-sqlite -no-sql-odbc -no-feature-tabletevent
    -no-feature-bearermanagement -no-feature-tuiotouch
    -no-feature-sql -no-feature-xml -no-feature-concurrent -no-feature-printer
    -no-feature-pdf -no-feature-movie -no-feature-textodfwriter
    -no-feature-graphicsview -no-feature-calendarwidget -no-feature-datetimeedit
    -no-feature-colordialog -no-feature-fontdialog -no-feature-fontcombobox
    -no-feature-mdiarea -no-feature-wizard -no-feature-undocommand
    -no-feature-keysequenceedit -no-feature-dial -no-feature-lcdnumber
    -no-feature-splashscreen -no-feature-toolbox -no-feature-columnview
    -no-feature-datawidgetmapper -no-feature-syntaxhighlighter -no-feature-errormessage"
options=$(echo $options)
# Qt's tests and ours run the libraries; nothing measures their speed. -O1
# compiles them in far less time than Qt's -O2 and -O3 (QtCore).
optimize=-O1
built_with="$options optimize=$optimize"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$built_with" ]; then
    echo "$prefix"
    exit 0
fi

work="$cache/qt5-win64-build"
fetched="$work/.zentiro-fetched"

fetch() {
    sh "$root/tools/setup.sh" packages dpkg-dev g++ make perl python3 qtbase5-dev-tools \
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    [ -f "$fetched" ] && return 0

    # Debian's source of the same suite the binaries come from.
    sources=/etc/apt/sources.list.d/zentiro-deb-src.sources
    if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q Sources; then
        if [ ! -f "$sources" ]; then
            suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
            cat >"$sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        fi
        apt-get update -qq
    fi
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && apt-get source -qq qtbase-opensource-src >/dev/null)
    touch "$fetched"
}

fetch
if [ "${1:-}" = fetch ]; then
    exit 0
fi

cd "$work"
src=$(find . -maxdepth 1 -type d -name 'qtbase-opensource-src-*' | head -n 1)
[ -n "$src" ] || { echo "build-qt-windows: no qtbase source" >&2; exit 1; }

# Qt calls the compilers by their plain names, which Debian's alternatives
# point at the win32-threads or posix-threads variant, whichever package
# came last (g++-mingw-w64-x86-64 brings win32). Pin posix for this build:
# a switch half-way breaks it.
mkdir -p "$work/posix-bin"
for tool in gcc g++ c++ cpp; do
    ln -sf "/usr/bin/x86_64-w64-mingw32-$tool-posix" "$work/posix-bin/x86_64-w64-mingw32-$tool"
done
PATH="$work/posix-bin:$PATH"
export PATH
sed -i "s/^\(QMAKE_CFLAGS_OPTIMIZE\(_FULL\)\? *=\).*/\1 $optimize/" "$src/mkspecs/common/gcc-base.conf"
rm -rf build
mkdir build
cd build

rm -rf "$prefix"
# shellcheck disable=SC2086 # one word an option
"../$src/configure" -prefix "$prefix" \
    -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
    $options >configure.log 2>&1 \
    || { tail -n 40 configure.log >&2; exit 1; }
make -j"$jobs" >make.log 2>&1 || { tail -n 60 make.log >&2; exit 1; }
make install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }

# The posix-threads compiler's runtime, beside Qt's DLLs, for packaging.
for dll in libgcc_s_seh-1.dll libstdc++-6.dll; do
    cp "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$prefix/bin/"
done
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$prefix/bin/"

cd /
rm -rf "$work"
echo "$built_with" >"$stamp"
echo "$prefix"
