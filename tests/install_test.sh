#!/usr/bin/env bash
# An installation into a temporary prefix holds the three programs and, for
# each, a desktop entry, an icon and a manual page, and Vudi's file type; and
# nothing else. The programs start from there, the entries validate, the
# pages render and name every option the program knows; the Debian package
# made from the same rules holds the same files and declares what it needs.
#   install_test.sh BUILD_DIR
# The tools that check a file are used where they are installed (./dev
# installs them all); a missing one is said, not failed.
set -u
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
prefix="$dir/prefix"
programs=(lumatick vudi tapstep)
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }
have() {
    command -v "$1" >/dev/null && return 0
    echo "skipped: $2 (no $1)"
    return 1
}

if ! cmake --install "$build" --prefix "$prefix" >"$dir/install.log" 2>&1; then
    cat "$dir/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# Exactly these files, so that test and benchmark programs stay out.
expected="$dir/expected"
for p in "${programs[@]}"; do
    echo "bin/$p"
    echo "share/applications/$p.desktop"
    echo "share/icons/hicolor/scalable/apps/$p.svg"
    echo "share/man/man1/$p.1"
done >"$expected"
echo "share/mime/packages/vudi.xml" >>"$expected"
sort -o "$expected" "$expected"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$dir/installed"
if diff -u "$expected" "$dir/installed"; then ok "installed files"; else fail "the installed files differ (- expected, + installed)"; fi

for p in "${programs[@]}"; do
    bin="$prefix/bin/$p"
    # Informational options need neither a display nor a port.
    if ! env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --version >"$dir/out" 2>&1 || ! grep -q "^$p " "$dir/out"; then
        fail "$p --version from the prefix: $(cat "$dir/out")"
    else
        ok "$(cat "$dir/out") runs from the prefix"
    fi

    desktop="$prefix/share/applications/$p.desktop"
    if have desktop-file-validate "validating $p.desktop"; then
        if desktop-file-validate "$desktop" >"$dir/out" 2>&1 && [ ! -s "$dir/out" ]; then
            ok "$p.desktop validates"
        else
            fail "$p.desktop: $(cat "$dir/out")"
        fi
    fi
    # The entry starts the installed program and finds the installed icon.
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$prefix/bin/${exec_line%% *}" ] || fail "$p.desktop: Exec=$exec_line is not an installed program"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$p.desktop: no icon named '$icon'"

    svg="$prefix/share/icons/hicolor/scalable/apps/$p.svg"
    if have xmllint "checking $p.svg"; then
        xmllint --noout "$svg" 2>"$dir/out" && ok "$p.svg is well-formed" || fail "$p.svg: $(cat "$dir/out")"
    fi
    if have rsvg-convert "rendering $p.svg"; then
        if ! rsvg-convert -w 48 -h 48 "$svg" -o "$dir/icon.png" 2>"$dir/out"; then
            fail "$p.svg does not render: $(cat "$dir/out")"
        elif have convert "measuring $p.svg"; then
            # Drawn at a menu's size, the icon covers much of its square, not all of it.
            opaque=$(convert "$dir/icon.png" -alpha extract -threshold 50% -format '%[fx:mean]' info:)
            if awk -v m="$opaque" 'BEGIN { exit !(m > 0.3 && m < 1) }'; then
                ok "$p.svg renders at 48 px (${opaque} of it opaque)"
            else
                fail "$p.svg at 48 px is ${opaque} opaque"
            fi
        fi
    fi

    page="$prefix/share/man/man1/$p.1"
    # Warnings of the formatter (bad requests, lines too long to fit) count as failures.
    if ! MANWIDTH=80 man --warnings -l "$page" >"$dir/page" 2>"$dir/out" || [ -s "$dir/out" ]; then
        fail "man -l $p.1: $(cat "$dir/out")"
        continue
    fi
    missing=()
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
        grep -q "^$section\$" "$dir/page" || missing+=("section $section")
    done
    # Justified and filled text, as one line with single spaces.
    tr -s ' \n' '  ' <"$dir/page" >"$dir/page.flat"
    for text in dialout "usermod -aG dialout" "COM1 is /dev/ttyS0" "/dev/ttyS(n-1)"; do
        grep -qF -- "$text" "$dir/page.flat" || missing+=("'$text'")
    done
    # Every option the program's --help lists has its entry in the page.
    for option in $("$bin" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -qE -- "^ {7}(-[a-z], )?$option( |$)" "$dir/page" || missing+=("option $option")
    done
    lexgrog "$page" >/dev/null 2>&1 || missing+=("a NAME line that whatis can read")
    if [ ${#missing[@]} -eq 0 ]; then
        ok "man -l $p.1 renders, with every option of --help"
    else
        fail "$p.1 lacks: ${missing[*]}"
    fi
done

# The file type: *.vudi is application/x-vudi-animation, and Vudi opens it.
if have update-mime-database "the MIME database"; then
    cp -r "$prefix/share/mime" "$dir/mime"
    if update-mime-database "$dir/mime" >"$dir/out" 2>&1 &&
        grep -qxF "application/x-vudi-animation:*.vudi" "$dir/mime/globs"; then
        ok "update-mime-database: *.vudi is application/x-vudi-animation"
    else
        fail "the MIME database does not map *.vudi: $(cat "$dir/out")"
    fi
fi
if have update-desktop-database "the desktop database"; then
    cp -r "$prefix/share/applications" "$dir/applications"
    if update-desktop-database "$dir/applications" &&
        grep -qxF "application/x-vudi-animation=vudi.desktop;" "$dir/applications/mimeinfo.cache"; then
        ok "update-desktop-database: vudi.desktop opens application/x-vudi-animation"
    else
        fail "no desktop entry opens application/x-vudi-animation"
    fi
fi

# The Debian package: the same files under /usr, and its dependencies.
if have dpkg-deb "the Debian package" && have dpkg-shlibdeps "the Debian package"; then
    if ! (cd "$build" && cpack -G DEB -B "$dir/package" >"$dir/cpack.log" 2>&1); then
        cat "$dir/cpack.log"
        fail "cpack -G DEB"
    else
        deb=$(ls "$dir"/package/*.deb)
        dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sort >"$dir/packaged"
        if diff -u "$expected" "$dir/packaged"; then ok "$(basename "$deb") holds the installed files under /usr"; else fail "the package's files differ (- expected, + packaged)"; fi
        depends=$(dpkg-deb -f "$deb" Depends)
        for need in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libc6; do
            [[ "$depends" == *"$need"* ]] || fail "the package does not depend on $need: $depends"
        done
        ok "Depends: $depends"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all cases passed"
