#!/bin/sh
# The launcher and AppStream entry validate cleanly and agree with each other
# and with the program; --help and --version work without a display.
#   desktop_entries.sh RESOURCES VERSION PELMORA
set -eu
resources=$1 version=$2 pelmora=$3
id=com.torvane.pelmora
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(appstreamcli validate --pedantic --no-net "$resources/$id.metainfo.xml" 2>&1) || fail "appstreamcli: $out"
if echo "$out" | grep -q '^[EWIP]:'; then fail "appstreamcli --pedantic: $out"; fi
out=$(desktop-file-validate "$resources/$id.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"

grep -q "<id>$id</id>" "$resources/$id.metainfo.xml" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$resources/$id.metainfo.xml" \
    || fail "the metainfo does not launch $id.desktop"
grep -q "<release version=\"$version\"" "$resources/$id.metainfo.xml" || fail "no release $version in the metainfo"
grep -qx 'Exec=pelmora %F' "$resources/$id.desktop" || fail "the launcher does not pass files"

# Only RTF is claimed: a launcher that claims plain text makes the program the
# default for .txt files, and its save writes RTF over them.
rtf_types='application/rtf
text/rtf'
claimed=$(sed -n 's/^MimeType=//p' "$resources/$id.desktop" | tr ';' '\n' | sed '/^$/d' | sort)
[ "$claimed" = "$rtf_types" ] || fail "the launcher claims: $(echo $claimed)"
provided=$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$resources/$id.metainfo.xml" | sort)
[ "$provided" = "$rtf_types" ] || fail "the metainfo provides: $(echo $provided)"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$pelmora" --version) || fail "--version failed"
[ "$out" = "Pelmora $version" ] || fail "--version printed: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$pelmora" --help) || fail "--help failed"
echo "$out" | grep -q 'arquivos' || fail "--help does not name the files: $out"
# One language: Qt's own parts of the help are Portuguese too.
for locale in pt_BR.UTF-8 C.UTF-8; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE LC_ALL=$locale LANG=$locale "$pelmora" --help) \
        || fail "--help failed under $locale"
    if echo "$out" | grep -Eq 'Usage:|Options:|Displays'; then fail "--help under $locale has English: $out"; fi
    echo "$out" | grep -q '^Uso: ' && echo "$out" | grep -q '^Opções:' || fail "--help under $locale: $out"
done
# An unknown option is an error, with or without a display, before any window.
for display in "" :99; do
    status=0
    out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=$display LC_ALL=pt_BR.UTF-8 "$pelmora" --bogus 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "--bogus (DISPLAY='$display') ended with status $status: $out"
    echo "$out" | grep -q "bogus" || fail "--bogus (DISPLAY='$display') does not name the option: $out"
    echo "$out" | grep -qi "desconhecida" || fail "--bogus (DISPLAY='$display') is not reported in Portuguese: $out"
done
echo "desktop entries and command line: ok"
