; SPDX-License-Identifier: MIT
; The Windows installer. By default it installs for the user who runs it and needs no
; administrator: the program into the user's own programs folder, the shortcuts and the Uninstall
; entry into the user's profile and HKCU. For all users (/AllUsers, or the choice on the page
; after the licence) it installs into Program Files under HKLM, and asks Windows for an
; administrator then. An upgrade goes where the installed copy is, and a copy that is moved
; elsewhere is removed first.
; Switches: /S, /D=folder, /AllUsers, /CurrentUser, /LogOn and /NoLogOn (the shortcut in the
; user's Startup folder; an upgrade keeps what was there).
; dist/windows/CMakeLists.txt runs makensis with VERSION, EXE, ICON, WIZARD, LICENSE, COPYRIGHT
; and OUTFILE defined.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; No file times in the installer, so that one commit gives the same bytes; the files get the time
; they are installed at.
SetDateSave off
RequestExecutionLevel user

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"

!define PRODUCT "KavorinLumex"
!define PUBLISHER "The KavorinLumex authors"
!define HOMEPAGE "https://www.example.org/kavorinlumex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; For an install for all users, Windows runs this once for each user at log-on: it makes the
; user's note folder, which the shared Start-menu shortcut starts the program in.
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\${PRODUCT}"
!define SHORTCUT "${PRODUCT}.lnk"
; Active Setup compares versions written with commas.
!searchreplace ACTIVE_SETUP_VERSION "${VERSION}" "." ","

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText " "
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartNow

; 1: for every user (Program Files, HKLM); 0: for the user who runs it.
Var AllUsers
; The folder given by /D=, which wins over every other choice.
Var GivenFolder
; Where this mode's registered copy is, if there is one.
Var InstalledFolder
; 1 when the command line or an installed copy decided the mode: the page does not ask.
Var ModeDecided
Var ModeRadioAll

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
Page custom ModePageShow ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The language files' own texts for the page that asks for whom to install.
!define MULTIUSER_INSTALLMODEPAGE
; The program speaks Czech; the installer follows the system's language where it can.
!insertmacro MUI_LANGUAGE "Czech"
!insertmacro MUI_LANGUAGE "English"

LangString LogOnSection ${LANG_CZECH} "Spustit po přihlášení"
LangString LogOnSection ${LANG_ENGLISH} "Start at log-on"
LangString NeedsX64 ${LANG_CZECH} "${PRODUCT} potřebuje 64bitová Windows."
LangString NeedsX64 ${LANG_ENGLISH} "${PRODUCT} needs 64-bit Windows."
LangString NoAdministrator ${LANG_CZECH} "Pro všechny uživatele lze ${PRODUCT} instalovat a odinstalovat jen s právy správce."
LangString NoAdministrator ${LANG_ENGLISH} "Installing or removing ${PRODUCT} for all users needs an administrator."

; Sets the shell folders and SHCTX for the mode: the user's own, or every user's.
!macro UseModeContext
    ${If} $AllUsers = 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
!macroend

; Runs this installer or uninstaller again as an administrator with the same switches and waits
; for it; the error level says whether it left a copy for all users registered (installer) or
; none (uninstaller). Returns at once for an administrator.
!macro ElevateFunction PREFIX
Function ${PREFIX}ElevateForAllUsers
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        Return
    ${EndIf}
    ${GetParameters} $0
    ; The command line has lost /D= and _?= by now: they go last again.
    !if "${PREFIX}" == "un."
        StrCpy $0 "$0 _?=$INSTDIR"
    !else
        ${If} $GivenFolder != ""
            StrCpy $0 "$0 /D=$GivenFolder"
        ${EndIf}
    !endif
    HideWindow
    ClearErrors
    ExecShellWait "runas" "$EXEPATH" "/AllUsers $0"
    ${If} ${Errors}
        MessageBox MB_ICONSTOP "$(NoAdministrator)" /SD IDOK
        SetErrorLevel 5
        Quit
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    !if "${PREFIX}" == "un."
        ${If} $0 == ""
    !else
        ${If} $0 == "${VERSION}"
    !endif
        SetErrorLevel 0
    ${Else}
        SetErrorLevel 2
    ${EndIf}
    Quit
FunctionEnd
!macroend
!insertmacro ElevateFunction ""
!insertmacro ElevateFunction "un."

; The mode's context, its registered copy, and the folder to install into.
Function ApplyMode
    !insertmacro UseModeContext
    ReadRegStr $InstalledFolder SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $GivenFolder != ""
        StrCpy $INSTDIR $GivenFolder
    ${ElseIf} $InstalledFolder != ""
        StrCpy $INSTDIR $InstalledFolder
    ${ElseIf} $AllUsers = 1
        StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
        ; FOLDERID_UserProgramFiles, %LOCALAPPDATA%\Programs where it is not known.
        GetKnownFolderPath $INSTDIR {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}
        ${If} $INSTDIR == ""
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
        ${EndIf}
        StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
    ${EndIf}
FunctionEnd

Section "-${PRODUCT}"
    !insertmacro UseModeContext
    ; An upgrade into another folder takes the old copy away, the user's note excepted.
    ${If} $InstalledFolder != ""
    ${AndIf} $InstalledFolder != $INSTDIR
    ${AndIf} ${FileExists} "$InstalledFolder\uninstall.exe"
        ExecWait '"$InstalledFolder\uninstall.exe" /S _?=$InstalledFolder'
        Delete "$InstalledFolder\uninstall.exe"
        RMDir "$InstalledFolder"
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=kavorinlumex.exe" "${EXE}"
    File "/oname=LICENSE.txt" "${LICENSE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The program keeps its note and its setting in the folder it is started in: the shortcuts
    ; start it in a folder of the user's own.
    SetShellVarContext current
    CreateDirectory "$APPDATA\${PRODUCT}"
    SetOutPath "$APPDATA\${PRODUCT}"
    ${If} $AllUsers = 1
        ; The shell expands the variable for whoever starts the shared shortcut.
        SetShellVarContext all
        StrCpy $OUTDIR "%APPDATA%\${PRODUCT}"
        WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "" "${PRODUCT}"
        WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "StubPath" '"$INSTDIR\uninstall.exe" /NoteFolder _?=$INSTDIR'
        WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "Version" "${ACTIVE_SETUP_VERSION}"
        WriteRegDWORD HKLM "${ACTIVE_SETUP_KEY}" "IsInstalled" 1
    ${EndIf}
    CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\kavorinlumex.exe"
    SetOutPath "$INSTDIR"

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kavorinlumex.exe"
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The Startup folder is the installing user's own in either mode.
Section /o "$(LogOnSection)" LogOn
    SetShellVarContext current
    SetOutPath "$APPDATA\${PRODUCT}"
    CreateDirectory "$SMSTARTUP"
    CreateShortcut "$SMSTARTUP\${SHORTCUT}" "$INSTDIR\kavorinlumex.exe"
    SetOutPath "$INSTDIR"
SectionEnd

Section "-"
    ${IfNot} ${SectionIsSelected} ${LogOn}
        SetShellVarContext current
        Delete "$SMSTARTUP\${SHORTCUT}"
    ${EndIf}
SectionEnd

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "$(NeedsX64)" /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    ; /D= has set $INSTDIR already: there is no InstallDir.
    StrCpy $GivenFolder $INSTDIR

    ${GetParameters} $R0
    StrCpy $AllUsers 0
    StrCpy $ModeDecided 1
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${Else}
        ClearErrors
        ${GetOptions} $R0 "/CurrentUser" $R1
        ${If} ${Errors}
            ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
            ${If} $R1 == ""
                ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
                ${If} $R1 != ""
                    StrCpy $AllUsers 1
                ${Else}
                    StrCpy $ModeDecided 0
                ${EndIf}
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ${If} $AllUsers = 1
        Call ElevateForAllUsers
    ${EndIf}
    Call ApplyMode

    ; Start at log-on: as the switch says, else as the installed copy had it.
    SetShellVarContext current
    ${If} ${FileExists} "$SMSTARTUP\${SHORTCUT}"
        !insertmacro SelectSection ${LogOn}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/LogOn" $R1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${LogOn}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/NoLogOn" $R1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${LogOn}
    ${EndIf}
    !insertmacro UseModeContext
FunctionEnd

Function ModePageShow
    ${If} $ModeDecided = 1
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "$(MULTIUSER_TEXT_INSTALLMODE_TITLE)" "$(MULTIUSER_TEXT_INSTALLMODE_SUBTITLE)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 24u "$(MULTIUSER_INNERTEXT_INSTALLMODE_TOP)"
    Pop $0
    ${NSD_CreateRadioButton} 10u 40u 280u 12u "$(MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER)"
    Pop $0
    ${NSD_CreateRadioButton} 10u 56u 280u 12u "$(MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS)"
    Pop $ModeRadioAll
    ${If} $AllUsers = 1
        ${NSD_Check} $ModeRadioAll
    ${Else}
        ${NSD_Check} $0
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $ModeRadioAll $AllUsers
    ${If} $AllUsers = ${BST_CHECKED}
        StrCpy $AllUsers 1
        Call ElevateForAllUsers
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call ApplyMode
FunctionEnd

Function StartNow
    SetShellVarContext current
    SetOutPath "$APPDATA\${PRODUCT}"
    Exec '"$INSTDIR\kavorinlumex.exe"'
    !insertmacro UseModeContext
FunctionEnd

Function un.onInit
    SetRegView 64
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/NoteFolder" $R1
    ${IfNot} ${Errors}
        ; Active Setup, at a user's log-on: only that user's note folder.
        SetShellVarContext current
        CreateDirectory "$APPDATA\${PRODUCT}"
        SetErrorLevel 0
        Quit
    ${EndIf}
    ; The mode is where this copy is registered.
    StrCpy $AllUsers 0
    ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R1 != $INSTDIR
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $R1 == $INSTDIR
            StrCpy $AllUsers 1
            Call un.ElevateForAllUsers
        ${EndIf}
    ${EndIf}
    !insertmacro UseModeContext
FunctionEnd

; The user's note and setting in %APPDATA%\KavorinLumex stay: they are the user's, not the
; program's. The folder goes only when it holds nothing.
Section "Uninstall"
    !insertmacro UseModeContext
    Delete "$SMPROGRAMS\${SHORTCUT}"
    Delete "$INSTDIR\kavorinlumex.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${If} $AllUsers = 1
        DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
    ${EndIf}
    SetShellVarContext current
    Delete "$SMSTARTUP\${SHORTCUT}"
    RMDir "$APPDATA\${PRODUCT}"
SectionEnd
