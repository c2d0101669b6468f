#!/usr/bin/env python3
"""Makes the administrators' installer, dist/inicializadores-zandolir-<version>.msi,
from a built win32 tree: the twelve 32-bit programs, their Start-menu
shortcuts, c:\\zandolir, one feature per launcher, and a property per module
that writes its path file (see package/LEIA-ME.txt.in, "INSTALADOR MSI").

wixl has no loops, so the .wxs is written here from profiles.def. The same
build gives the same bytes: the inputs are copied with the commit's time,
wixl runs under faketime, and the package code comes from the inputs' hash.

  package_msi.py --build build/win32 [--out FILE]
                 [--sign-cert CERT --sign-key KEY [--sign-pass FILE] [--timestamp URL]]

The package's version is the build's (CMake's LAUNCHERS_VERSION): the script
refuses programs of any other version, as Windows Installer keeps an installed
file of an equal or higher version at costing and an upgrade would then remove
it with the earlier product.
"""

import argparse
import datetime
import hashlib
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import unicodedata
import uuid
from xml.sax.saxutils import escape, quoteattr

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import package  # noqa: E402
import profiles  # noqa: E402
import validate_msi  # noqa: E402

PRODUCT = "Inicializadores Zandolir"
MANUFACTURER = "Zandolir"
# Never change it: it is how a newer package finds the older one to replace.
UPGRADE_CODE = uuid.UUID("1fc7eece-7151-4f13-84fd-bf2bed5dadae")
LANGUAGE = 1046  # Portuguese (Brazil)
CODEPAGE = 1252
TOOL = "GravaCaminho.exe"
# The check of the CAMINHO_ properties, run before anything is changed: in the
# package, not installed.
CHECK = "VerificaCaminhos.dll"
# The events' message table (resources only): the event source's message file.
MESSAGES = "Mensagens.dll"
GUIDE_NAME = "LEIA-ME.txt"
GUIDE_KEY = "LEIA_ME.txt"  # a table key is an identifier: no hyphen
# Set by the check when any CAMINHO_ property is given (installer/property_check/verifica_caminhos.cpp):
# the commit's condition, which a test of each property would make longer than
# the 255 characters of a condition.
PATHS_GIVEN = "CaminhosDados"
# The launchers' events go to the Application log under this source
# (shell/event_log.h names it for the programs).
EVENT_SOURCE_KEY = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + PRODUCT
DOWNGRADE_MESSAGE = ("Uma versão mais nova dos Inicializadores Zandolir já está instalada. "
                     "Para instalar esta, desinstale antes a mais nova.")


def guid(*parts):
    """A GUID that the same names always give."""
    return str(uuid.uuid5(UPGRADE_CODE, "/".join(parts))).upper()


def target_of(profile):
    """The private property that holds the installed path of a launcher, for
    its shortcut: AlvoTavrelin."""
    return "Alvo" + profile.module


def property_of(profile):
    """The public property that presets a module's path file: CAMINHO_TAVRELIN."""
    return "CAMINHO_" + profile.module.upper()


def short_name(long, taken):
    """An 8.3 name for a long one, not yet in taken (the short names of its
    folder, upper case): the first letters, ~N and the extension."""
    stem, dot, extension = long.rpartition(".") if "." in long else (long, "", "")
    def letters(text):
        ascii_only = unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode()
        return "".join(c for c in ascii_only.upper() if c.isalnum() or c in "_-")
    stem, extension = letters(stem) or "_", letters(extension)[:3]
    for number in range(1, 100000):
        tail = f"~{number}"
        name = stem[:8 - len(tail)] + tail + ("." + extension if extension else "")
        if name not in taken:
            taken.add(name)
            return name
    raise SystemExit(f"no short name left for {long}")


def short_name_updates(msi, cwd):
    """What gives every long name in File, Directory and Shortcut a short one
    (Windows Installer uses them under SHORTFILENAMES), unique in its folder."""
    def rows(table):
        # msiinfo writes UTF-8 whatever the locale ("Módulo" in Shortcut).
        exported = subprocess.run(["msiinfo", "export", msi, table], cwd=cwd, check=True, capture_output=True)
        return validate_msi.parse_export(exported.stdout.decode("utf-8")).rows
    directory_of = {r["Component"]: r["Directory_"] for r in rows("Component")}
    names = [("File", "File", "FileName", r["File"], directory_of[r["Component_"]], r["FileName"])
             for r in rows("File")]
    names += [("Shortcut", "Shortcut", "Name", r["Shortcut"], r["Directory_"], r["Name"]) for r in rows("Shortcut")]
    names += [("Directory", "Directory", "DefaultDir", r["Directory"], r["Directory_Parent"], r["DefaultDir"])
              for r in rows("Directory") if r["Directory_Parent"] and r["DefaultDir"] != "."]
    taken = {}
    for _, _, _, _, folder, value in names:
        short, bar, long = value.partition("|")
        if bar or validate_msi.short_name_valid(value):
            taken.setdefault(folder, set()).add((short if bar else value).upper())
    updates = []
    for table, key, column, name, folder, value in names:
        if "|" in value or validate_msi.short_name_valid(value):
            continue
        both = short_name(value, taken.setdefault(folder, set())) + "|" + value
        updates.append(f"UPDATE `{table}` SET `{column}` = '{both}' WHERE `{key}` = '{name}'")
    return updates


def file_version(program):
    """The four-part file version of a PE's version resource."""
    data = program.read_bytes()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        raise SystemExit(f"{program}: no version resource")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def attrs(**values):
    return " ".join(f"{key}={quoteattr(str(value))}" for key, value in values.items())


def wxs(all_profiles, version):
    """The package's source, for wixl."""
    out = []
    add = out.append
    add('<?xml version="1.0" encoding="utf-8"?>')
    add('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
    add(f"<Product {attrs(Id=guid('product', version), Name=PRODUCT, Language=LANGUAGE, Codepage=CODEPAGE, Version=version, Manufacturer=MANUFACTURER, UpgradeCode=str(UPGRADE_CODE).upper())}>")
    add(f"<Package {attrs(InstallerVersion=200, Compressed='yes', InstallScope='perMachine', Languages=LANGUAGE, SummaryCodepage=CODEPAGE, Manufacturer=MANUFACTURER, Description=PRODUCT + ' ' + version, Comments='Inicializadores dos módulos do sistema Zandolir')}/>")
    add('<Media Id="1" Cabinet="programas.cab" EmbedCab="yes"/>')
    add(f"<MajorUpgrade {attrs(DowngradeErrorMessage=DOWNGRADE_MESSAGE)}/>")

    # The uninstall entry: no change or repair button, the first module's icon.
    for p in all_profiles:
        add(f"<Icon {attrs(Id=p.deliverable + '.ico', SourceFile=p.deliverable + '.ico')}/>")
    add(f"<Property {attrs(Id='ARPPRODUCTICON', Value=all_profiles[0].deliverable + '.ico')}/>")
    add('<Property Id="ARPNOMODIFY" Value="1"/>')
    add('<Property Id="ARPNOREPAIR" Value="1"/>')
    add(f"<Property {attrs(Id='ARPCOMMENTS', Value='Inicializadores dos módulos do sistema Zandolir')}/>")
    # The properties the check reads (a private property: its name has lower case).
    add(f"<Property {attrs(Id='PropriedadesDeCaminho', Value=';'.join(property_of(p) for p in all_profiles))}/>")
    # TARGETDIR, where c:\zandolir hangs, is the root of drive C:, not the
    # drive with the most free space.
    add('<Property Id="ROOTDRIVE" Value="C:\\"/>')

    add('<Directory Id="TARGETDIR" Name="SourceDir">')
    add('<Directory Id="ProgramFilesFolder"><Directory Id="ZandolirFolder" Name="Zandolir">')
    add(f"<Directory {attrs(Id='INSTALLDIR', Name=PRODUCT)}>")
    for p in all_profiles:
        add(f"<Component {attrs(Id=p.deliverable, Guid=guid('component', p.deliverable))}>")
        add(f"<File {attrs(Id=p.deliverable + '.exe', Name=p.deliverable + '.exe', Source=p.deliverable + '.exe', KeyPath='yes')}/>")
        add("</Component>")
    # The guide and the path-file writer, shared by every feature.
    # The writer is its key path; the guide takes the writer's version (a
    # companion file, main() sets it), so that an upgrade installs it again
    # whatever its dates say: costing keeps an unversioned file that was
    # edited, and the earlier product's removal, which follows, would then
    # take it away.
    add(f"<Component {attrs(Id='Comum', Guid=guid('component', 'Comum'))}>")
    add(f"<File {attrs(Id=TOOL, Name=TOOL, Source=TOOL, KeyPath='yes')}/>")
    add(f"<File {attrs(Id=GUIDE_KEY, Name=GUIDE_NAME, Source=GUIDE_NAME)}/>")
    add("</Component>")
    # The message table of the launchers' events, shared by every feature:
    # the event source's message file, registered while it is installed, so
    # that the log's viewer shows each event's text.
    add(f"<Component {attrs(Id='Mensagens', Guid=guid('component', 'Mensagens'))}>")
    add(f"<File {attrs(Id=MESSAGES, Name=MESSAGES, Source=MESSAGES, KeyPath='yes')}/>")
    # wixl writes no REG_EXPAND_SZ and no key of its own: main() does.
    add(f"<RegistryValue {attrs(Id='FonteMensagens', Root='HKLM', Key=EVENT_SOURCE_KEY, Name='EventMessageFile', Type='string', Value='[#' + MESSAGES + ']')}/>")
    # Error, warning and information.
    add(f"<RegistryValue {attrs(Id='FonteTipos', Root='HKLM', Key=EVENT_SOURCE_KEY, Name='TypesSupported', Type='integer', Value=7)}/>")
    add("</Component>")
    add("</Directory></Directory></Directory>")
    add('<Directory Id="ProgramMenuFolder">')
    add(f"<Directory {attrs(Id='MenuFolder', Name=PRODUCT)}>")
    # What the Start menu holds lives in components of its own, each keyed on
    # a value under HKCU: Windows Installer's pattern for a folder of the
    # user's profile (ICE38, ICE43, ICE57, ICE64), which a per-machine
    # install resolves to the all-users Start menu.
    key = "Software\\Zandolir\\" + PRODUCT
    add(f"<Component {attrs(Id='Menu', Guid=guid('component', 'Menu'))}>")
    add('<RemoveFolder Id="MenuFolder" On="uninstall"/>')
    add(f"<RegistryValue {attrs(Root='HKCU', Key=key, Name='MenuIniciar', Type='integer', Value=1, KeyPath='yes')}/>")
    add("</Component>")
    for p in all_profiles:
        add(f"<Component {attrs(Id='Atalho' + p.module, Guid=guid('component', 'Atalho' + p.module))}>")
        # The program's path comes through a property set once costing has
        # placed the files: a [#file] of another component in the shortcut's
        # own row is what ICE69 warns of, and [INSTALLDIR] with the long name
        # would miss the file under SHORTFILENAMES.
        add(f"<Shortcut {attrs(Id='Atalho' + p.module, Directory='MenuFolder', Name='Módulo ' + p.module, Description='Inicializador do módulo ' + p.module, Target='[' + target_of(p) + ']', WorkingDirectory='INSTALLDIR', Icon=p.deliverable + '.ico')}/>")
        add(f"<RegistryValue {attrs(Root='HKCU', Key=key, Name='Atalho' + p.module, Type='integer', Value=1, KeyPath='yes')}/>")
        add("</Component>")
    add("</Directory></Directory>")
    # Never removed, empty or not, so that its lock stays too: a permanent
    # component (wixl has no Permanent attribute; main() sets it).
    add('<Directory Id="ZANDOLIRDIR" Name="zandolir">')
    add(f"<Component {attrs(Id='PastaCaminhos', Guid=guid('component', 'PastaCaminhos'))}>")
    add("<CreateFolder/>")
    add("</Component>")
    add("</Directory>")
    add("</Directory>")

    # One feature per launcher. The shared components belong to every one,
    # so that ADDLOCAL=<any subset> brings them along.
    for p in all_profiles:
        add(f"<Feature {attrs(Id=p.module, Title='Módulo ' + p.module, Level=1)}>")
        for component in (p.deliverable, "Atalho" + p.module, "Comum", "Mensagens", "Menu", "PastaCaminhos"):
            add(f"<ComponentRef {attrs(Id=component)}/>")
        add("</Feature>")

    # First, before the installation changes anything: every CAMINHO_ value
    # is checked, and one that GravaCaminho would refuse stops it all.
    add(f"<Binary {attrs(Id='VerificaCaminhos', SourceFile=CHECK)}/>")
    # As the user who installs: an immediate action cannot run as the system.
    add(f"<CustomAction {attrs(Id='VerificarCaminhos', BinaryKey='VerificaCaminhos', DllEntry='VerificarCaminhos', Execute='immediate', Impersonate='yes', Return='check')}/>")
    # The lock and the path files: GravaCaminho, deferred, as the local
    # system. Its command line is formatted when the action is scheduled, so
    # the property's value goes with it. Each write keeps what it replaces;
    # its rollback, scheduled just before it, puts that back if the
    # installation fails later on, and the commit drops it once the
    # installation is done. wixl knows no rollback or commit action, nor an
    # exe from the Binary table: main() sets their types. Every one runs the
    # package's own copy of the writer (a Binary), as they all run before the
    # files are installed.
    add(f"<Binary {attrs(Id='GravaCaminho', SourceFile=TOOL)}/>")
    for p in all_profiles:
        command = f'/msi {p.module} "[{property_of(p)}]"'
        add(f"<CustomAction {attrs(Id='DesfazerCaminho' + p.module, FileKey=TOOL, ExeCommand='/desfazer ' + p.module, Execute='deferred', Impersonate='no', Return='check')}/>")
        add(f"<CustomAction {attrs(Id='GravarCaminho' + p.module, FileKey=TOOL, ExeCommand=command, Execute='deferred', Impersonate='no', Return='check')}/>")
    add(f"<CustomAction {attrs(Id='ConcluirCaminhos', FileKey=TOOL, ExeCommand='/concluir', Execute='deferred', Impersonate='no', Return='ignore')}/>")
    # The lock keeps first what its rollback undoes, with this install's mark
    # (set by the check), which only that rollback then uses.
    add(f"<CustomAction {attrs(Id='DesfazerProtecao', FileKey=TOOL, ExeCommand='/desfazer /proteger [MarcaDaInstalacao]', Execute='deferred', Impersonate='no', Return='check')}/>")
    add(f"<CustomAction {attrs(Id='ProtegerCaminhos', FileKey=TOOL, ExeCommand='/msi /proteger [MarcaDaInstalacao]', Execute='deferred', Impersonate='no', Return='check')}/>")
    # Numbered, as wixl places a chain of After= at the end of the sequence:
    # the check between InstallValidate (1400) and InstallInitialize (1500),
    # then the lock and the writes first in the transaction, run at once by
    # InstallExecute. A write that fails is thus rolled back before any
    # program, shortcut or earlier version is touched; Wine's rollback would
    # otherwise remove the programs an earlier version shares with this one.
    for p in all_profiles:
        add(f"<CustomAction {attrs(Id=target_of(p), Property=target_of(p), Value='[#' + p.deliverable + '.exe]', Impersonate='yes')}/>")
    add("<InstallExecuteSequence>")
    # Right after CostFinalize, which resolves [#file].
    for number, p in enumerate(all_profiles):
        add(f"<Custom {attrs(Action=target_of(p), Sequence=1001 + number)}/>")
    installing = 'NOT REMOVE~="ALL"'
    add(f"<Custom {attrs(Action='VerificarCaminhos', Sequence=1450)}>{escape(installing)}</Custom>")
    # Before the writes, so that the local system never writes into a folder
    # that users may still change; the files written after it inherit its list.
    condition = escape(f'PROTEGER_CAMINHOS="1" AND {installing}')
    add(f"<Custom {attrs(Action='DesfazerProtecao', Sequence=1501)}>{condition}</Custom>")
    add(f"<Custom {attrs(Action='ProtegerCaminhos', Sequence=1502)}>{condition}</Custom>")
    # A property given writes its file on every install, repair and upgrade,
    # its module's feature installed or not; an empty one is no property.
    for number, p in enumerate(all_profiles):
        condition = escape(f"{property_of(p)} AND {installing}")
        add(f"<Custom {attrs(Action='DesfazerCaminho' + p.module, Sequence=1503 + 2 * number)}>{condition}</Custom>")
        add(f"<Custom {attrs(Action='GravarCaminho' + p.module, Sequence=1504 + 2 * number)}>{condition}</Custom>")
    after_writes = 1503 + 2 * len(all_profiles)
    # What the lock kept goes too, when the lock was all that was asked.
    concluding = f'({PATHS_GIVEN} OR PROTEGER_CAMINHOS="1") AND {installing}'
    add(f"<Custom {attrs(Action='ConcluirCaminhos', Sequence=after_writes)}>{escape(concluding)}</Custom>")
    add(f"<InstallExecute {attrs(Sequence=after_writes + 1)}/>")
    # The earlier version goes right after, inside this installation's
    # transaction (as Windows Installer allows it straight after an
    # InstallExecute): a refused or failed write stops the installation before
    # it, and Windows rolls its removal back when a later step fails.
    # MajorUpgrade puts it before InstallInitialize, outside the transaction;
    # wixl takes no Schedule, but takes these standard actions' numbers.
    add(f"<RemoveExistingProducts {attrs(Sequence=after_writes + 2)}/>")
    add("</InstallExecuteSequence>")
    add("</Product>")
    add("</Wix>")
    return "\n".join(out) + "\n"


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    # wixl reports a dropped attribute or action only as a GLib warning.
    noise = result.stdout + result.stderr
    if result.returncode != 0 or "WARNING" in noise or "CRITICAL" in noise:
        sys.stderr.write(noise)
        raise SystemExit(f"failed: {' '.join(map(str, command))}")
    return result.stdout


def sign(options, files):
    if not options.sign_cert:
        return
    command = [str(profiles.TOP / "scripts" / "sign.sh"), "--cert", str(options.sign_cert), "--key",
               str(options.sign_key)]
    if options.sign_pass:
        command += ["--pass", str(options.sign_pass)]
    if options.timestamp:
        command += ["--timestamp", options.timestamp]
    subprocess.run(command + [str(f) for f in files], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=pathlib.Path, required=True, help="a configured and built win32 tree")
    parser.add_argument("--out", type=pathlib.Path, help="default: dist/inicializadores-zandolir-<version>.msi")
    parser.add_argument("--sign-cert", type=pathlib.Path, help="sign the programs and the package (PEM)")
    parser.add_argument("--sign-key", type=pathlib.Path, help="the certificate's private key (PEM)")
    parser.add_argument("--sign-pass", type=pathlib.Path, help="a file holding the key's password")
    parser.add_argument("--timestamp", help="an RFC 3161 time-stamp server (needs the network)")
    options = parser.parse_args()
    if bool(options.sign_cert) != bool(options.sign_key):
        parser.error("--sign-cert and --sign-key go together")

    all_profiles = profiles.load()
    version = package.project_version(options.build)
    out = options.out or profiles.TOP / "dist" / f"inicializadores-zandolir-{version}.msi"
    epoch = package.epoch()

    # Every input in one folder, dated with the commit: wixl takes the
    # files' times into the cabinet.
    stage = options.build / "msi" / version
    shutil.rmtree(stage, ignore_errors=True)
    stage.mkdir(parents=True)
    inputs = [options.build / "bin" / f"{p.deliverable}.exe" for p in all_profiles]
    inputs += [options.build / "resources" / f"{p.deliverable}.ico" for p in all_profiles]
    inputs += [options.build / "bin" / TOOL, options.build / "bin" / MESSAGES, options.build / "bin" / CHECK]
    for source in inputs:
        if not source.is_file():
            raise SystemExit(f"{source} is missing; build the win32 preset first")
        shutil.copyfile(source, stage / source.name)
    # The package's version is its programs': an upgrade replaces an installed
    # file only with a newer one.
    programs = [f"{p.deliverable}.exe" for p in all_profiles] + [TOOL, MESSAGES]
    stale = [(name, file_version(stage / name)) for name in programs if file_version(stage / name) != f"{version}.0"]
    if stale:
        listed = ", ".join(f"{name} {found}" for name, found in stale)
        raise SystemExit(f"the package's version is {version} (LAUNCHERS_VERSION in {options.build / 'CMakeCache.txt'}), "
                         f"so its programs' version resources must say {version}.0, but they say: {listed}. "
                         f"Build them again at this version (cmake --build {options.build}).")
    (stage / GUIDE_NAME).write_bytes(package.guide(all_profiles, version))
    sign(options, [stage / f"{p.deliverable}.exe" for p in all_profiles] + [stage / TOOL, stage / MESSAGES, stage / CHECK])
    source = stage / "inicializadores.wxs"
    source.write_text(wxs(all_profiles, version), encoding="utf-8")
    for item in stage.iterdir():
        os.utime(item, (epoch, epoch))

    # wixl and msibuild write the current time into the summary.
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("@%Y-%m-%d %H:%M:%S")
    fake = ["faketime", "-f", when]
    env = dict(os.environ, TZ="UTC")
    partial = stage / "package.msi"
    run(fake + ["wixl", "-a", "x86", "-o", partial.name, source.name], cwd=stage, env=env)

    # wixl leaves File.Version empty; without it Windows Installer cannot
    # tell an older program from a newer one.
    # A versioned file is compared by its version, never by a hash (ICE60):
    # wixl hashes every file.
    updates = []
    for name in programs:
        updates.append(f"UPDATE `File` SET `Version` = '{file_version(stage / name)}', `Language` = '{LANGUAGE}' "
                       f"WHERE `File` = '{name}'")
        updates.append(f"DELETE FROM `MsiFileHash` WHERE `File_` = '{name}'")
    # The guide takes the writer's version (a companion file): compared by
    # that version, never by a hash.
    updates.append(f"UPDATE `File` SET `Version` = '{TOOL}' WHERE `File` = '{GUIDE_KEY}'")
    updates.append(f"DELETE FROM `MsiFileHash` WHERE `File_` = '{GUIDE_KEY}'")
    updates += short_name_updates(partial.name, stage)
    # What wixl cannot say: the writer's actions run from the Binary table
    # (type 2), in the script, as the local system (0x400 | 0x800), plus
    # 0x100 for a rollback and 0x200 for a commit, whose exit code is ignored
    # (0x40); and the folder of the path files kept for good (a permanent
    # component, 0x10).
    in_script = 0x400 | 0x800
    writer = [(f"DesfazerCaminho{p.module}", 0x100) for p in all_profiles]
    writer += [(f"GravarCaminho{p.module}", 0) for p in all_profiles]
    writer += [("ConcluirCaminhos", 0x200 | 0x40), ("DesfazerProtecao", 0x100), ("ProtegerCaminhos", 0)]
    for action, kind in writer:
        updates.append(f"UPDATE `CustomAction` SET `Type` = {2 | in_script | kind}, `Source` = 'GravaCaminho' "
                       f"WHERE `Action` = '{action}'")
    updates.append("UPDATE `Component` SET `Attributes` = 16 WHERE `Component` = 'PastaCaminhos'")
    # The event source: its message file as REG_EXPAND_SZ ("#%"), as the log
    # expects, and its key made with the message file and removed with it, values
    # and all ("*").
    updates.append(f"UPDATE `Registry` SET `Value` = '#%[#{MESSAGES}]' WHERE `Registry` = 'FonteMensagens'")
    updates.append("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
                   f"VALUES ('FonteDeEventos', 2, '{EVENT_SOURCE_KEY}', '*', 'Mensagens')")
    # SecureCustomProperties stays as MajorUpgrade made it (the upgrade's
    # detection properties, which FindRelatedProducts sets): the CAMINHO_
    # properties and PROTEGER_CAMINHOS stay out of it, so that Windows passes
    # them to the system account's actions only from an administrator
    # (validate_msi.py's USERCONTROL rule; docs/installer.md).
    run(fake + ["msibuild", partial.name, "-q", ";".join(updates)], cwd=stage, env=env)

    # The package code: new for every different package, the same for the same inputs.
    digest = hashlib.sha256()
    for item in sorted(stage.iterdir()):
        if item != partial:
            digest.update(item.name.encode() + b"\0" + item.read_bytes())
    package_code = "{" + str(uuid.UUID(bytes=digest.digest()[:16], version=4)).upper() + "}"
    run(fake + ["msibuild", partial.name, "-s", PRODUCT, MANUFACTURER, f"Intel;{LANGUAGE}", package_code],
        cwd=stage, env=env)
    sign(options, [partial])

    out.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(partial, out)
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
