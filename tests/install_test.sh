#!/usr/bin/env bash
# An installation into a temporary prefix holds the three programs and, for
# each, a desktop entry, an icon and a compressed manual page, Vudi's file
# type, the copyright and the changelog; and nothing else. The programs start
# from there, the entries validate and each offers the simulated hardware, the
# pages render and name every option the program knows; the Debian package
# made from the same rules holds the same files, declares what it needs and
# passes lintian with no tag, pedantic ones included.
#   install_test.sh BUILD_DIR HARDENED
# HARDENED is ON when the build has the package's hardening flags; a
# sanitizer build has not, and lintian is not asked about its package.
# The tools that check a file are used where they are installed (./dev
# installs them all); a missing one is said, not failed.
set -u
build=$1
hardened=${2:-OFF}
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
    echo "share/man/man1/$p.1.gz"
done >"$expected"
printf '%s\n' share/mime/packages/vudi.xml share/doc/panelworks/copyright share/doc/panelworks/changelog.gz >>"$expected"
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
    exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/s/^Exec=//p' "$desktop")
    [ -x "$prefix/bin/${exec_line%% *}" ] || fail "$p.desktop: Exec=$exec_line is not an installed program"
    # An action starts the same program on the simulated hardware.
    actions=$(sed -n 's/^Actions=//p' "$desktop")
    sim_exec=$(sed -n '/^\[Desktop Action sim\]/,/^\[/s/^Exec=//p' "$desktop")
    if [[ ";$actions" == *";sim;"* ]] && [[ "$sim_exec" == "$p --port sim"* ]]; then
        ok "$p.desktop: action sim runs '$sim_exec'"
    else
        fail "$p.desktop: Actions=$actions, the sim action runs '$sim_exec', not '$p --port sim'"
    fi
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

    page="$prefix/share/man/man1/$p.1.gz"
    if ! gzip -t "$page" 2>/dev/null; then
        fail "$p.1.gz is not a gzip file"
        continue
    fi
    # Warnings of the formatter (bad requests, lines too long to fit) count as failures.
    if ! MANWIDTH=80 man --warnings -l "$page" >"$dir/page" 2>"$dir/out" || [ -s "$dir/out" ]; then
        fail "man -l $p.1.gz: $(cat "$dir/out")"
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
    # The order of RTS and DTR changes against the bytes is the panel
    # programs' concern; Tapstep never changes those lines.
    if [ "$p" = tapstep ]; then
        grep -qF "order of RTS and DTR" "$dir/page.flat" && missing+=("no paragraph on the order of RTS and DTR (it has one)")
    else
        grep -qF "order of RTS and DTR" "$dir/page.flat" || missing+=("the order of RTS and DTR changes")
    fi
    # Every option the program's --help lists has its entry in the page.
    for option in $("$bin" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -qE -- "^ {7}(-[a-z], )?$option( |$)" "$dir/page" || missing+=("option $option")
    done
    lexgrog "$page" >/dev/null 2>&1 || missing+=("a NAME line that whatis can read")
    if [ ${#missing[@]} -eq 0 ]; then
        ok "man -l $p.1.gz renders, with every option of --help"
    else
        fail "$p.1.gz lacks: ${missing[*]}"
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
        # Debian's checks, the pedantic ones included: compressed pages, a
        # machine-readable copyright, the changelog, the hardening flags of
        # the programs. Any tag fails (error, warning, pedantic, information).
        if [ "$hardened" != ON ]; then
            echo "skipped: lintian (a build without the package's hardening flags)"
        elif have lintian "lintian on the package"; then
            lintian --pedantic --display-info "$deb" >"$dir/lintian" 2>&1
            if grep -E '^[A-Z]: ' "$dir/lintian" >"$dir/tags"; then
                fail "lintian --pedantic --display-info $(basename "$deb"):"
                cat "$dir/tags"
            elif grep -qvF 'running with root privileges is not recommended!' "$dir/lintian"; then
                fail "lintian did not run: $(cat "$dir/lintian")"
            else
                ok "lintian --pedantic --display-info: no tag"
            fi
        fi
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all cases passed"
