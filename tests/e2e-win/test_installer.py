# SPDX-License-Identifier: MIT
"""The Windows packages as a Windows user meets them. The installer under wine: per user by
default (the user's programs folder, HKCU), for all users with /AllUsers (Program Files, HKLM), a
complete Uninstall entry, shortcuts that start the program in the user's own folder, start at
log-on on request, upgrades into the installed copy's folder, and an uninstaller that takes away
all it made but the user's note. The .exe's resources, the zip's contents, and the same bytes
from two clones of one commit.
Run: python3 -m unittest -v test_installer, with KAVORIN_INSTALLER, KAVORIN_ZIP and KAVORIN_EXE
naming the packages and the program, KAVORIN_SOURCE_DIR the sources and KAVORIN_ASSETC the
build machine's assetc (for the two clones' builds)."""

import hashlib
import os
import pathlib
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

import wine
import xsession

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\KavorinLumex"
ACTIVE_SETUP_KEY = r"Software\Microsoft\Active Setup\Installed Components\KavorinLumex"
VERSION = "0.6"
NOTE = b"the user's note\r\n"

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def env_path(name):
    return pathlib.Path(os.environ[name])


class PortableExecutable:
    """The parts of a PE file that a package's test reads: header fields and resources."""

    def __init__(self, path):
        self.data = pathlib.Path(path).read_bytes()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path} is no PE file")
        self.coff = pe + 4
        sections, self.timestamp = struct.unpack_from("<HI", self.data, self.coff + 2)
        optional_size = struct.unpack_from("<H", self.data, self.coff + 16)[0]
        self.optional = self.coff + 20
        if struct.unpack_from("<H", self.data, self.optional)[0] != 0x20B:
            raise ValueError(f"{path} is not a 64-bit program")
        self.checksum_offset = self.optional + 64
        self.checksum = struct.unpack_from("<I", self.data, self.checksum_offset)[0]
        self.resource_rva = struct.unpack_from("<I", self.data, self.optional + 112 + 2 * 8)[0]
        table = self.optional + optional_size
        self.sections = [struct.unpack_from("<IIII", self.data, table + 40 * i + 8) for i in range(sections)]

    def offset(self, rva):
        for size, address, raw_size, raw in self.sections:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    def computed_checksum(self):
        """The checksum Windows' loader and signing tools compute (IMAGE_NT_HEADERS.CheckSum)."""
        data = bytearray(self.data)
        data[self.checksum_offset:self.checksum_offset + 4] = b"\0\0\0\0"
        if len(data) % 2:
            data += b"\0"
        total = 0
        for (word,) in struct.iter_unpack("<H", data):
            total += word
            total = (total & 0xFFFF) + (total >> 16)
        return ((total & 0xFFFF) + (total >> 16) + len(self.data)) & 0xFFFFFFFF

    def resources(self, kind):
        """{name or id: data} of one resource type, the first language of each."""
        root = self.offset(self.resource_rva)

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
                yield name, target

        found = {}
        for name, target in entries(root):
            if name != kind:
                continue
            for item, language_directory in entries(root + (target & 0x7FFFFFFF)):
                _, leaf = next(entries(root + (language_directory & 0x7FFFFFFF)))
                rva, size = struct.unpack_from("<II", self.data, root + leaf)
                found[item] = self.data[self.offset(rva):self.offset(rva) + size]
        return found

    def icons(self):
        """The images of every icon, as the set of their bytes."""
        return set(self.resources(RT_ICON).values())

    def version_string(self, name):
        text = next(iter(self.resources(RT_VERSION).values())).decode("utf-16-le", errors="replace")
        match = re.search(re.escape(name) + "\0+([^\0]*)\0", text)
        return match.group(1) if match else None


class Shortcut:
    """A .lnk file's target and its "Start in" folder (MS-SHLLINK)."""

    def __init__(self, path):
        data = pathlib.Path(path).read_bytes()
        flags = struct.unpack_from("<I", data, 0x14)[0]
        at = 0x4C
        if flags & 0x01:  # HasLinkTargetIDList
            at += 2 + struct.unpack_from("<H", data, at)[0]
        self.target = None
        if flags & 0x02:  # HasLinkInfo
            size, header, _, _, local = struct.unpack_from("<IIIII", data, at)
            if header >= 0x24:
                unicode_local = struct.unpack_from("<I", data, at + 28)[0]
                end = data.index(b"\0\0", at + unicode_local)
                end += (end - at - unicode_local) % 2
                self.target = data[at + unicode_local:end].decode("utf-16-le")
            else:
                self.target = data[at + local:data.index(b"\0", at + local)].decode("latin-1")
            at += size
        strings = {}
        for bit, key in ((0x04, "name"), (0x08, "relative"), (0x10, "folder"), (0x20, "arguments"), (0x40, "icon")):
            if flags & bit:
                count = struct.unpack_from("<H", data, at)[0]
                strings[key] = data[at + 2:at + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
                at += 2 + 2 * count
        self.folder = strings.get("folder")


class InstallerCase(unittest.TestCase):
    """A fresh wine prefix for each case, and ways to look into it."""

    def setUp(self):
        self.installer = env_path("KAVORIN_INSTALLER")
        self.program = env_path("KAVORIN_EXE")
        self.use_fresh_prefix()

    def use_fresh_prefix(self):
        self.prefix = wine.Prefix().start()
        self.addCleanup(self.prefix.stop)
        self.appdata = self.prefix.variable("APPDATA")
        self.user_folder = self.appdata + r"\KavorinLumex"
        self.programs_folder = self.prefix.variable("ProgramW6432") + r"\KavorinLumex"
        self.start_menu = self.prefix.unix_path(self.appdata + r"\Microsoft\Windows\Start Menu\Programs")
        self.common_start_menu = self.prefix.unix_path(
            self.prefix.variable("ProgramData") + r"\Microsoft\Windows\Start Menu\Programs")

    @property
    def log_on_shortcut(self):
        # Wine names the folder StartUp: Windows does not mind the case, Linux does.
        folders = [p for p in self.start_menu.iterdir() if p.name.lower() == "startup"] if self.start_menu.is_dir() else []
        return (folders[0] if folders else self.start_menu / "Startup") / "KavorinLumex.lnk"

    def install(self, *switches):
        result = self.prefix.run([self.installer, "/S", *switches])
        self.assertEqual(result.code, 0, result.err)

    def uninstall(self, folder):
        """Runs the uninstaller in a Windows folder silently and waits until it has ended."""
        installed = self.prefix.unix_path(folder)
        result = self.prefix.run([installed / "uninstall.exe", "/S"])
        self.assertEqual(result.code, 0, result.err)
        # The uninstaller copies itself away and goes on from there: it has ended when the folder
        # it removes is gone.
        wine.poll_until(lambda: not installed.exists(), timeout=60, interval=0.2,
                        message=f"the uninstaller to remove {installed}")

    def entry(self, root):
        """The Uninstall entry's values under HKCU or HKLM ({} when there is none)."""
        result = self.prefix.run(["reg", "query", rf"{root}\{UNINSTALL_KEY}"])
        values = {}
        if result.code != 0:
            return values
        for line in result.out.splitlines():
            parts = re.split(r"\s{4}", line.strip())
            if len(parts) == 3 and parts[1].startswith("REG_"):
                name, kind, value = parts
                values[name] = int(value, 16) if kind == "REG_DWORD" else value
        return values

    def user_folder_path(self):
        return self.prefix.unix_path(self.user_folder)

    def assert_installed_in(self, folder, root):
        installed = self.prefix.unix_path(folder)
        self.assertEqual((installed / "kavorinlumex.exe").read_bytes(), self.program.read_bytes())
        self.assertTrue((installed / "uninstall.exe").is_file())
        entry = self.entry(root)
        size = sum(f.stat().st_size for f in installed.iterdir())
        self.assertEqual(entry.pop("EstimatedSize") // 10, size // 1024 // 10, f"the size of {sorted(installed.iterdir())}")
        self.assertEqual(entry, {
            "DisplayName": "KavorinLumex",
            "DisplayVersion": VERSION,
            "Publisher": "The KavorinLumex authors",
            "URLInfoAbout": "https://www.example.org/kavorinlumex",
            "DisplayIcon": folder + r"\kavorinlumex.exe",
            "InstallLocation": folder,
            "UninstallString": f'"{folder}\\uninstall.exe"',
            "QuietUninstallString": f'"{folder}\\uninstall.exe" /S',
            "NoModify": 1,
            "NoRepair": 1,
        })
        self.assertEqual(self.entry("HKLM" if root == "HKCU" else "HKCU"), {}, "an entry in the other mode's place")

    def assert_shortcut(self, path, folder, start_in):
        self.assertTrue(path.is_file(), f"no shortcut {path}")
        shortcut = Shortcut(path)
        self.assertEqual(shortcut.target.lower(), (folder + r"\kavorinlumex.exe").lower())
        self.assertEqual(shortcut.folder, start_in)


class PerUser(InstallerCase):
    def test_install_then_uninstall_keeps_only_the_note(self):
        self.install()
        folder = self.prefix.variable("LOCALAPPDATA") + r"\Programs\KavorinLumex"
        self.assert_installed_in(folder, "HKCU")
        self.assertFalse(self.prefix.unix_path(self.programs_folder).exists(), "it went into Program Files")
        self.assertTrue(self.user_folder_path().is_dir(), f"the installer made no {self.user_folder}")
        self.assert_shortcut(self.start_menu / "KavorinLumex.lnk", folder, self.user_folder)
        self.assertFalse(self.log_on_shortcut.exists(), "it starts at log-on unasked")

        note = self.user_folder_path() / "kavor_l.dat"
        note.write_bytes(NOTE)
        self.uninstall(folder)
        self.assertEqual([p.name for p in self.start_menu.glob("KavorinLumex*")], [])
        self.assertEqual(self.entry("HKCU"), {}, "the entry among the installed programs stays")
        self.assertEqual(note.read_bytes(), NOTE)

    def test_uninstall_takes_the_empty_note_folder(self):
        self.install()
        self.uninstall(self.entry("HKCU")["InstallLocation"])
        self.assertFalse(self.user_folder_path().exists(), "the empty note folder stays")

    def test_start_at_log_on(self):
        folder = r"C:\Tools\KavorinLumex"
        self.install("/LogOn", f"/D={folder}")
        self.assert_installed_in(folder, "HKCU")
        self.assert_shortcut(self.log_on_shortcut, folder, self.user_folder)
        # An upgrade keeps the user's choice; /NoLogOn takes it back.
        self.install()
        self.assert_shortcut(self.log_on_shortcut, folder, self.user_folder)
        self.install("/NoLogOn")
        self.assertFalse(self.log_on_shortcut.exists())
        self.install("/LogOn")
        self.uninstall(folder)
        self.assertFalse(self.log_on_shortcut.exists(), "the log-on shortcut stays")

    def test_upgrade_goes_where_the_installed_copy_is(self):
        first, second = r"C:\Tools\KavorinLumex", r"C:\Other\Reminder"
        self.install(f"/D={first}")
        note = self.user_folder_path() / "kavor_l.dat"
        note.write_bytes(NOTE)
        self.install()
        self.assert_installed_in(first, "HKCU")
        self.assertFalse(self.prefix.unix_path(self.prefix.variable("LOCALAPPDATA") + r"\Programs\KavorinLumex").exists())
        # Moved elsewhere, the old copy goes and the entry follows.
        self.install(f"/D={second}")
        self.assert_installed_in(second, "HKCU")
        self.assertFalse(self.prefix.unix_path(first).exists(), "the old copy stays")
        self.assert_shortcut(self.start_menu / "KavorinLumex.lnk", second, self.user_folder)
        self.assertEqual(note.read_bytes(), NOTE)


class AllUsers(InstallerCase):
    def test_install_then_uninstall(self):
        self.install("/AllUsers")
        self.assert_installed_in(self.programs_folder, "HKLM")
        # Every user's own folder: the shell expands the variable for whoever starts it.
        self.assert_shortcut(self.common_start_menu / "KavorinLumex.lnk", self.programs_folder, r"%APPDATA%\KavorinLumex")
        self.assertFalse((self.start_menu / "KavorinLumex.lnk").exists())
        self.assertTrue(self.user_folder_path().is_dir(), "the installing user has no note folder")

        # What Windows runs at each user's log-on makes that user's folder.
        query = self.prefix.run(["reg", "query", rf"HKLM\{ACTIVE_SETUP_KEY}", "/v", "StubPath"])
        self.assertEqual(query.code, 0, "no per-user set-up registered")
        stub = re.search(r"REG_SZ\s{4}(.*)", query.out).group(1).strip()
        version = self.prefix.run(["reg", "query", rf"HKLM\{ACTIVE_SETUP_KEY}", "/v", "Version"]).out
        self.assertRegex(version, r"REG_SZ\s{4}" + VERSION.replace(".", ",") + r"\s*$", "a version Active Setup cannot compare")
        self.user_folder_path().rmdir()
        # As Windows runs it: one command line, unquoted by nobody.
        script = self.prefix.unix_path(r"C:\windows\temp") / "stub.cmd"
        script.write_text(stub + "\r\n")
        result = self.prefix.run(["cmd", "/c", r"C:\windows\temp\stub.cmd"])
        self.assertEqual(result.code, 0, result.err)
        self.assertTrue(self.user_folder_path().is_dir(), f"{stub} made no note folder")
        self.assertTrue(self.prefix.unix_path(self.programs_folder).is_dir(), "it uninstalled instead")

        (self.user_folder_path() / "kavor_l.dat").write_bytes(NOTE)
        self.uninstall(self.programs_folder)
        self.assertFalse((self.common_start_menu / "KavorinLumex.lnk").exists(), "the shortcut stays")
        self.assertEqual(self.entry("HKLM"), {})
        self.assertNotEqual(self.prefix.run(["reg", "query", rf"HKLM\{ACTIVE_SETUP_KEY}"]).code, 0)
        self.assertEqual((self.user_folder_path() / "kavor_l.dat").read_bytes(), NOTE)

    def test_upgrade_of_an_install_for_all_users_stays_one(self):
        folder = r"C:\Shared\KavorinLumex"
        self.install("/AllUsers", "/LogOn", f"/D={folder}")
        self.install()
        self.assert_installed_in(folder, "HKLM")
        self.assertFalse(self.prefix.unix_path(self.programs_folder).exists(), "a second copy in Program Files")
        self.assert_shortcut(self.log_on_shortcut, folder, self.user_folder)


class Pages(InstallerCase):
    """The installer's pages as a person goes through them, taking what each offers with Enter."""

    def test_defaults_install_for_the_user_and_the_finish_page_starts_the_program(self):
        # The captions end in a blank: the language files' own "$(^Name) Setup" leaves a space for
        # a sub-caption.
        for number, (language, title) in enumerate((("en_US.UTF-8", "KavorinLumex Setup "),
                                                     ("cs_CZ.UTF-8", "Instalace KavorinLumex "))):
            with self.subTest(language):
                if number:
                    self.use_fresh_prefix()
                x = xsession.XSession(1024, 768)
                x.start()
                self.addCleanup(x.stop)
                env = x.env()
                env.update(LANG=language, LC_ALL=language)
                setup = self.prefix.launch([self.installer], base_env=env)
                window = x.wait_window(title)
                # The licence, for whom, start at log-on, the folder; then it installs.
                for _ in range(4):
                    x.activate(window)
                    x.key("Return")
                    time.sleep(1.5)
                wine.poll_until(lambda: "InstallLocation" in self.entry("HKCU"), timeout=60, interval=0.5,
                                message="the install for this user")
                self.assertIsNone(setup.poll(), "the installer ended before its finish page")
                self.assertEqual(self.entry("HKLM"), {})
                self.assertFalse(self.log_on_shortcut.exists(), "it starts at log-on unasked")
                # The finish page's "start it now" is ticked.
                time.sleep(1.5)
                x.activate(window)
                x.key("Return")
                started = wine.poll_until(lambda: self.prefix.processes("kavorinlumex.exe"), timeout=60,
                                          interval=0.5, message="the program to start")
                self.assertEqual(list(started.values()), [self.user_folder_path().resolve()])
                setup.kill()
                setup.wait(60)


class Resources(unittest.TestCase):
    def test_program_has_no_build_time_and_a_true_checksum(self):
        program = PortableExecutable(env_path("KAVORIN_EXE"))
        self.assertEqual(program.timestamp, 0)
        self.assertEqual(program.checksum, program.computed_checksum())

    def test_version_and_manifest(self):
        program = PortableExecutable(env_path("KAVORIN_EXE"))
        licence = (env_path("KAVORIN_SOURCE_DIR") / "LICENSE").read_text().splitlines()
        copyright_line = next(line for line in licence if line.startswith("Copyright "))
        self.assertEqual(program.version_string("LegalCopyright"), copyright_line)
        self.assertEqual(program.version_string("ProductVersion"), VERSION)

        manifest = ElementTree.fromstring(program.resources(RT_MANIFEST)[1])
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}
        levels = [e.get("level") for e in manifest.iterfind("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", ns)]
        self.assertEqual(levels, ["asInvoker"])
        controls = manifest.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
        self.assertEqual(controls.get("name"), "Microsoft.Windows.Common-Controls")

    def test_installer_and_uninstaller_show_the_programs_icon(self):
        icons = PortableExecutable(env_path("KAVORIN_EXE")).icons()
        self.assertEqual(PortableExecutable(env_path("KAVORIN_INSTALLER")).icons(), icons)
        prefix = wine.Prefix().start()
        self.addCleanup(prefix.stop)
        folder = r"C:\KavorinLumex"
        self.assertEqual(prefix.run([env_path("KAVORIN_INSTALLER"), "/S", f"/D={folder}"]).code, 0)
        self.assertEqual(PortableExecutable(prefix.unix_path(folder) / "uninstall.exe").icons(), icons)


class Zip(unittest.TestCase):
    def setUp(self):
        self.zip = zipfile.ZipFile(env_path("KAVORIN_ZIP"))
        self.addCleanup(self.zip.close)

    def test_contents(self):
        self.assertEqual(self.zip.namelist(), ["KavorinLumex/", "KavorinLumex/kavorinlumex.exe",
                                               "KavorinLumex/README.txt", "KavorinLumex/LICENSE.txt"])
        self.assertEqual(self.zip.read("KavorinLumex/kavorinlumex.exe"), env_path("KAVORIN_EXE").read_bytes())
        licence = (env_path("KAVORIN_SOURCE_DIR") / "LICENSE").read_bytes()
        self.assertEqual(self.zip.read("KavorinLumex/LICENSE.txt"), licence.replace(b"\n", b"\r\n"))

    def test_readme_tells_what_where_and_how_to_start_at_log_on(self):
        readme = self.zip.read("KavorinLumex/README.txt")
        self.assertNotRegex(readme, rb"[^\r]\n", "a line ends without CR")
        text = readme.decode("utf-8-sig")
        for needed in ("KavorinLumex " + VERSION, "kavor_l.dat", r"%APPDATA%\KavorinLumex", "shell:startup",
                       "LICENSE.txt", "Start at log-on", "Spustit po přihlášení"):
            self.assertIn(needed, text)

    def test_times_and_permissions_are_fixed(self):
        stamps = {info.date_time for info in self.zip.infolist()}
        self.assertEqual(len(stamps), 1, stamps)
        modes = [(info.filename, info.external_attr >> 16, info.extra) for info in self.zip.infolist()]
        self.assertEqual(modes, [("KavorinLumex/", 0o40755, b""), ("KavorinLumex/kavorinlumex.exe", 0o100755, b""),
                                 ("KavorinLumex/README.txt", 0o100644, b""), ("KavorinLumex/LICENSE.txt", 0o100644, b"")])


class SameBytes(unittest.TestCase):
    """Two clones of the commit, in folders of different names and depths, built apart."""

    ARTEFACTS = ("src/app/win32/kavorinlumex.exe", f"dist/windows/kavorinlumex-{VERSION}-windows-x64.zip",
                 f"dist/windows/kavorinlumex-{VERSION}-setup.exe")

    def build_clone(self, into):
        source = env_path("KAVORIN_SOURCE_DIR")
        subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", str(source), str(into)], check=True,
                       capture_output=True)
        run = dict(capture_output=True, text=True, cwd=into, timeout=1200)
        for command in (["cmake", "--preset", "win", f"-DKAVORIN_ASSETC={os.environ['KAVORIN_ASSETC']}", "-DBUILD_TESTING=OFF"],
                        ["cmake", "--build", "build-win", "-j4", "--target", "windows-packages"]):
            result = subprocess.run(command, **run)
            self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        return {name: hashlib.sha256((into / "build-win" / name).read_bytes()).hexdigest() for name in self.ARTEFACTS}

    def test_two_clones_give_the_same_bytes(self):
        scratch = pathlib.Path(tempfile.mkdtemp(prefix="kavorin-twice-"))
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        first = self.build_clone(scratch / "a")
        second = self.build_clone(scratch / "second-clone" / "of-the-sources")
        print(*(f"{digest}  {name}" for name, digest in first.items()), sep="\n")
        self.assertEqual(first, second)


if __name__ == "__main__":
    unittest.main()
