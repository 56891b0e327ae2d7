# Sourced: the environment of the Wine checks for prefix $1. Debian's wine64 without the 32-bit
# half; no debug output; no offer to install Mono or Gecko, which nothing here needs.
export WINEPREFIX=$(realpath -m "$1")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=$(command -v /usr/lib/wine/wine64 wine64 | head -n1)
WINESERVER=$(command -v /usr/lib/wine/wineserver64 wineserver64 wineserver | head -n1)
export WINE WINESERVER
