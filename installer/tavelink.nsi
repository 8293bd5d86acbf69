; The Tavelink installer (NSIS 3, Unicode). Built by installer/make_release.py,
; which stages the files and defines:
;   VERSION  the program's version, 1.4.1
;   BUILD    the fourth number of the file version (1.4.1.BUILD)
;   STAGE    the staged program folder (what the installer puts in place)
;   FILES    the generated file list (files.nsh: InstallFiles, RemoveFiles)
;   ICON     the program's icon
;   LICENCE  the project's licence text for the licence page
;   COPYRIGHT  the copyright line of the version resources
;   FINISH_BITMAP  the finish page's picture (164 x 314 BMP)
;   COMMIT   the commit id (a string in the version resource and the entry)
;   OUTFILE  the installer to write
; and, for the 64-bit test build only (never shipped), TARGET_AMD64: the
; same installer as a 64-bit program holding the 64-bit build, for the Wine
; tests on machines that cannot run 32-bit x86 code.
;   SIGN_COMMAND  (when signing) the command that signs a file in place
;
; Silent use: Tavelink-<version>-setup.exe /S [/AUTORUN=0|1]
; [/START=1] [/ALLOWDOWNGRADE=1] [/SIPBRIDGE=0|1 [/BARESIPADDRESS=a]
; [/BARESIPPORT=n] [/SIPDOMAIN=d] [/SIPLISTEN=address:port]] [/D=folder]; the uninstaller: Uninstall.exe
; /S [/REMOVESETTINGS=1]. Exit status 0 on success, 2 when the installation
; was not done (another setup running, a newer version installed, a folder
; refused, a copy that did not end).

!ifdef TARGET_AMD64
Target amd64-unicode
!else
Unicode true
!endif
; Signed when package.sh was given a certificate (installer/sign.py): the
; uninstaller as makensis writes it into the installer, then the installer.
!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma
SetDateSave on
AllowSkipFiles off
CRCCheck on

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh
!include WordFunc.nsh
!include TextFunc.nsh
!include nsDialogs.nsh

!define PRODUCT "Tavelink"
!define FULL_VERSION "${VERSION}.${BUILD}"
!define PROGRAM_KEY "software\Tavelink"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; A per-user install, with no elevation: everything it writes belongs to the
; user who runs it (the program folder under the user's local application
; data, TavelinkPath, the Run value, the Start-menu shortcut, the uninstall
; entry). An elevated setup would write those into the administrator's
; profile when a standard user typed an administrator's password.
!define UNINSTALL_ROOT HKCU
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavelink"
; One setup or uninstaller at a time in a session: two at once would write
; the same files (a setup's "Error opening file for writing").
!define SETUP_MUTEX "Local\Tavelink.Setup"
; The running program's hidden frame and its tray menu's Exit command.
!define FRAME_CLASS "TavelinkTrayFrame"
!define ID_EXIT 32774
; The program keeps its folder in a buffer of 200 characters and appends its
; own file names ("\logo\hold_and_waiting.obj" is the longest) to it.
!define MAX_FOLDER 160
; The SIP bridge: its folder under the program's, its executable (the peer's
; process name in TavelinkCFG.ini's [Peer]) and its API window, which ends
; the bridge (and the baresip it started) on WM_CLOSE.
!define BRIDGE_EXE "TavelinkSipBridge.exe"
!define BRIDGE_INI "$INSTDIR\bridge\TavelinkSipBridge.ini"
!define BRIDGE_CLASS "tTavelinkSipBridgeAPI"
!define PROGRAM_INI "$INSTDIR\TavelinkCFG.ini"
; The shipped baresip, which the bridge starts and watches, and the
; configuration folder the bridge writes for it once (the user's files).
!define BARESIP_EXE "$INSTDIR\bridge\baresip\baresip.exe"
!define BARESIP_CONFIG "$INSTDIR\bridge\baresip-config"
; The Start-menu entries, in a folder of their own: the all-users install of
; 1.4.1 has "Tavelink.lnk" at the top of the user's Start menu, which its
; uninstaller deletes by name whenever it runs.
!define MENU_FOLDER "$SMPROGRAMS\Tavelink"
; The components page's "Space required" line (NSIS's dialog, IDC_SPACEREQUIRED).
!define SPACE_REQUIRED_ID 1023

Name "${PRODUCT} ${FULL_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel user
BrandingText "${PRODUCT} ${FULL_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${FULL_VERSION}"
VIFileVersion "${FULL_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${FULL_VERSION}"
!ifdef COMMIT
VIAddVersionKey /LANG=1033 "Commit" "${COMMIT}"
!endif
VIAddVersionKey /LANG=1033 "FileVersion" "${FULL_VERSION}"
; The uninstaller is made from the same stub and carries the same resource.
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup and uninstaller"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

; The installed version and folder from the uninstall entry ("" when none),
; and the directory page's text, which names them.
Var InstalledVersion
Var InstalledFolder
Var DirectoryTop
; "upgrades it from X to Y." (or the same again, or an older one)
Var UpgradeWords
; 1.4.1's all-users install (its entry under HKLM, its folder) and whether
; the user agreed to its removal.
Var AllUsersVersion
Var AllUsersFolder
Var RemoveAllUsers
; The SIP bridge's settings the installer asks for (its page), and the page's
; fields. No password among them: that stays in baresip's accounts file.
Var BaresipAddress
Var BaresipPort
Var SipDomain
; baresip's sip_listen in the configuration written at a first install.
Var SipListen
; The Start= an earlier install wrote for its shipped baresip.
Var PreviousBaresip
Var AddressField
Var PortField
Var DomainField

!define MUI_ICON "${ICON}"
; The finish page's picture (and the uninstaller's): Tavelink's mark,
; installer/finish_picture.py.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${FINISH_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${FINISH_BITMAP}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
; The date of this run, in the names of the backups a merge leaves.
Var BackupDate

; The MIT License asks for no acceptance: the page informs, Next goes on.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenceBottom)"
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!define MUI_DIRECTORYPAGE_TEXT_TOP "$DirectoryTop"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(ComponentsTop)"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW NextButtonText
!insertmacro MUI_PAGE_COMPONENTS
Page custom BridgePageShow BridgePageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNowText)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartNow
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\User Guide.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(ViewGuideText)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmShow
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ComponentsShow
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The program's four languages; Windows' user interface language chooses.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "Japanese"
!include "${__FILEDIR__}\strings.nsh"

!include "${FILES}"

; ------------------------------------------------------- the user's files
; The user's file saved once per day before a merge changes it.
!macro BackupOnce FILE
  ${IfNot} ${FileExists} "${FILE}.$BackupDate.bak"
    CopyFiles /SILENT "${FILE}" "${FILE}.$BackupDate.bak"
  ${EndIf}
!macroend

; A key of the release's INI file the user's copy lacks: added, with the
; release's value; the user's keys stay as they are.
!macro MergeIniKey FILE SECTION KEY VALUE
  ClearErrors
  ReadINIStr $R8 "${FILE}" "${SECTION}" "${KEY}"
  ${If} ${Errors}
    !insertmacro BackupOnce "${FILE}"
    WriteINIStr "${FILE}" "${SECTION}" "${KEY}" "${VALUE}"
    FlushINI "${FILE}"
    StrCpy $R5 "${SECTION}"
    StrCpy $R6 "${KEY}"
    StrCpy $R7 "${FILE}"
    DetailPrint "$(MergedKey)"
  ${EndIf}
!macroend

; A line of the release's key table whose key code the user's table lacks:
; appended.
!macro MergeKeyLine FILE CODE LINE
  Push "${FILE}"
  Push "${CODE}"
  Push "${LINE}"
  Call MergeKeyLine
!macroend

; A user file of an install elsewhere (an earlier folder, 1.4.1's all-users
; one) brought here when this folder has none yet.
!macro CarryBaresipConfig FROM
  ${IfNot} ${FileExists} "${BARESIP_CONFIG}\*.*"
  ${AndIf} ${FileExists} "${FROM}\bridge\baresip-config\*.*"
    CreateDirectory "${BARESIP_CONFIG}"
    CopyFiles /SILENT "${FROM}\bridge\baresip-config\*.*" "${BARESIP_CONFIG}"
  ${EndIf}
!macroend

!macro CarryUserFile FROM REL
  ${IfNot} ${FileExists} "$INSTDIR\${REL}"
  ${AndIf} ${FileExists} "${FROM}\${REL}"
    ${GetParent} "$INSTDIR\${REL}" $R8
    CreateDirectory "$R8"
    CopyFiles /SILENT "${FROM}\${REL}" "$INSTDIR\${REL}"
  ${EndIf}
!macroend

Var StartAfter

Function MergeKeyLine
  Exch $R2  ; the line
  Exch
  Exch $R1  ; the key code
  Exch 2
  Exch $R0  ; the file
  Push $R3
  Push $R4
  ; Is there a line that starts with the code and a blank? (word by word:
  ; the table's lines are "code fn ;comment")
  StrCpy $R4 0
  ClearErrors
  FileOpen $R3 "$R0" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $R3 $R8
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${WordFind} "$R8" " " "+1" $R9
      ${TrimNewLines} "$R9" $R9
      ${If} $R9 == $R1
        StrCpy $R4 1
        ${Break}
      ${EndIf}
    ${Loop}
    FileClose $R3
  ${EndIf}
  ${If} $R4 == 0
    !insertmacro BackupOnce "$R0"
    FileOpen $R3 "$R0" a
    ; The file's own line end (LF, or CRLF); a last line without its end
    ; gets one first.
    StrCpy $R4 "$\r$\n"
    FileSeek $R3 -2 END
    FileReadByte $R3 $R8
    FileReadByte $R3 $R9
    FileSeek $R3 0 END
    ${If} $R9 == 10
      ${If} $R8 != 13
        StrCpy $R4 "$\n"
      ${EndIf}
    ${ElseIf} $R9 != ""
      FileWrite $R3 "$R4"
    ${EndIf}
    FileWrite $R3 "$R2$R4"
    FileClose $R3
    StrCpy $R4 0
    DetailPrint "$(MergedLine)"
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R0
  Pop $R2
  Pop $R1
FunctionEnd

; ------------------------------------------------------------ shared steps
; Takes the named mutex that lets one setup or uninstaller run at a time, or
; ends this one with status 2. The handle stays open until the process ends:
; the system releases it then, whatever way the process ends.
!macro TakeSetupLock un
Function ${un}TakeSetupLock
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r1 ?e'
  Pop $0
  ${If} $0 == 183  ; ERROR_ALREADY_EXISTS
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(SetupAlreadyRunning)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro TakeSetupLock ""
!insertmacro TakeSetupLock "un."

; Waits up to 15 s for the last top-level window of class $R9 to go; sets
; $0 to 1 when it is gone, 0 when it is still there. The window goes with
; its process's last thread; the system gets a moment more to release the
; process's files.
!macro WaitWindowGone un
Function ${un}WaitWindowGone
  StrCpy $3 0
  ${Do}
    FindWindow $1 "$R9" ""
    ${If} $1 == 0
      Sleep 500
      StrCpy $0 1
      Return
    ${EndIf}
    IntOp $3 $3 + 1
    ${If} $3 > 150
      StrCpy $0 0
      Return
    ${EndIf}
    Sleep 100
  ${Loop}
FunctionEnd
!macroend
!insertmacro WaitWindowGone ""
!insertmacro WaitWindowGone "un."

; Waits up to 15 s for the process that owned window $1 (its id taken with
; OwnerOf before the window was asked to close) to end, once its window has
; gone; sets $0 to 0 when it still runs. A window can go before its process
; does (the bridge ends the baresip it started after its window), and a
; running program's files must not be replaced: Windows refuses the write,
; and Wine lets it cut the running image short.
!macro WaitProcessGone un
Function ${un}OwnerOf
  StrCpy $R8 0
  System::Call 'user32::GetWindowThreadProcessId(p r1, *i .R8)'
FunctionEnd
Function ${un}WaitProcessGone
  ${If} $0 != 1
  ${OrIf} $R8 == 0
    Return
  ${EndIf}
  ; SYNCHRONIZE: enough to wait on it. No handle: it has ended already.
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R8) p .R7'
  ${If} $R7 != 0
    System::Call 'kernel32::WaitForSingleObject(p R7, i 15000) i .R6'
    System::Call 'kernel32::CloseHandle(p R7)'
    ${If} $R6 != 0  ; not WAIT_OBJECT_0
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro WaitProcessGone ""
!insertmacro WaitProcessGone "un."

; Ends a running copy the way the user would: its tray menu's Exit command,
; so that it stores "Syn" and "Contrast" and hands Skype's sound devices back.
; Sets $0 to 1 when it is gone (or was never there), 0 when it is still
; running after 15 s.
!macro CloseRunningCopy un
Function ${un}CloseRunningCopy
  StrCpy $0 1
  FindWindow $1 "${FRAME_CLASS}" ""
  ${If} $1 == 0
    Return
  ${EndIf}
  DetailPrint "$(EndingRunningCopy)"
  Call ${un}OwnerOf
  ; The program ends inside the command's handler: the call returns when
  ; its thread is gone, or after the time-out.
  SendMessage $1 ${WM_COMMAND} ${ID_EXIT} 0 $2 /TIMEOUT=5000
  StrCpy $R9 "${FRAME_CLASS}"
  Call ${un}WaitWindowGone
  Call ${un}WaitProcessGone
FunctionEnd
!macroend
!insertmacro CloseRunningCopy ""
!insertmacro CloseRunningCopy "un."

; Ends a running SIP bridge (Tavelink's "Run with Skype" may have started it)
; before its files are replaced or removed: WM_CLOSE to its API window, on
; which it ends what it started. $0 as CloseRunningCopy.
!macro CloseRunningBridge un
Function ${un}CloseRunningBridge
  StrCpy $0 1
  FindWindow $1 "${BRIDGE_CLASS}" ""
  ${If} $1 == 0
    Return
  ${EndIf}
  DetailPrint "$(EndingRunningBridge)"
  Call ${un}OwnerOf
  SendMessage $1 ${WM_CLOSE} 0 0 $2 /TIMEOUT=5000
  StrCpy $R9 "${BRIDGE_CLASS}"
  Call ${un}WaitWindowGone
  Call ${un}WaitProcessGone
FunctionEnd
!macroend
!insertmacro CloseRunningBridge ""
!insertmacro CloseRunningBridge "un."

; $0 = 1 when the bridge's settings can be written as they are: a port of
; 1 to 65535 in digits only, an address that is not empty, and neither the
; address nor the domain holding a space; else 0 with the reason in $1.
Function CheckBridgeSettings
  StrCpy $0 0
  IntOp $2 $BaresipPort + 0
  ${If} "$2" != "$BaresipPort"
  ${OrIf} $2 < 1
  ${OrIf} $2 > 65535
    StrCpy $1 "$(BridgeBadPort)"
    Return
  ${EndIf}
  StrCpy $1 "$(BridgeBadText)"
  ${If} $BaresipAddress == ""
    Return
  ${EndIf}
  StrCpy $3 "$BaresipAddress$SipDomain"
  StrCpy $4 0
  ${Do}
    StrCpy $5 $3 1 $4
    ${If} $5 == ""
      ${Break}
    ${ElseIf} $5 == " "
      Return
    ${EndIf}
    IntOp $4 $4 + 1
  ${Loop}
  StrCpy $0 1
FunctionEnd


; $0 = 1 when $INSTDIR can hold the program: short enough, and writable (a
; probe file is written and removed). What the check made is removed again,
; the folder and every parent it had to make, so that a Cancel after it, or
; a refused folder, leaves nothing behind; the installation makes the
; folder itself. Its steps are kept out of the details list.
Function CheckFolder
  StrCpy $0 0
  StrLen $1 "$INSTDIR"
  ${If} $1 > ${MAX_FOLDER}
    StrCpy $1 "$(ReasonTooLong)"
    Return
  ${EndIf}
  ; $4: the outermost folder of the path that does not exist yet ("" when
  ; the folder exists).
  StrCpy $4 ""
  StrCpy $5 "$INSTDIR"
  ${DoWhile} $5 != ""
    ${If} ${FileExists} "$5\*.*"
      ${Break}
    ${EndIf}
    StrCpy $4 $5
    ${GetParent} $5 $5
  ${Loop}
  SetDetailsPrint none
  ClearErrors
  CreateDirectory "$INSTDIR"
  FileOpen $3 "$INSTDIR\~tavelink-write-check.tmp" w
  ${If} ${Errors}
    StrCpy $1 "$(ReasonUnwritable)"
  ${Else}
    FileClose $3
    Delete "$INSTDIR\~tavelink-write-check.tmp"
    StrCpy $0 1
  ${EndIf}
  ${If} $4 != ""
    StrCpy $5 "$INSTDIR"
    ${Do}
      RMDir "$5"
      ${If} $5 == $4
        ${Break}
      ${EndIf}
      ${GetParent} $5 $5
    ${LoopUntil} $5 == ""
  ${EndIf}
  SetDetailsPrint both
FunctionEnd

; Tavelink installed in another folder: that installation goes first, through
; its own uninstaller, so that no second copy is left behind. It runs in
; place (_?=) so that ExecWait waits for it, and under this setup's lock,
; which /INSETUP=1 tells it. In place it cannot delete itself: that and its
; folder are done here. Ends the setup (status 2) when it fails.
Function RemoveInstalledElsewhere
  ${If} $InstalledFolder == ""
  ${OrIf} $InstalledFolder == $INSTDIR
  ${OrIfNot} ${FileExists} "$InstalledFolder\Uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "$(RemovingInstalled)"
  ClearErrors
  ExecWait '"$InstalledFolder\Uninstall.exe" /S /INSETUP=1 _?=$InstalledFolder' $1
  ${If} ${Errors}
  ${OrIf} $1 != 0
    MessageBox MB_ICONSTOP|MB_OK "$(InstalledNotRemoved)" /SD IDOK
    DetailPrint "Not installed: the installation in $InstalledFolder was not removed"
    SetErrorLevel 2
    Quit
  ${EndIf}
  Delete "$InstalledFolder\Uninstall.exe"
  ; Its uninstaller left the user's files, which are here now.
  !insertmacro RemoveProgramUserFiles "$InstalledFolder"
  !insertmacro RemoveBridgeUserFiles "$InstalledFolder"
  RMDir /r "$InstalledFolder\bridge\baresip-config"
  RMDir "$InstalledFolder\bridge"
  RMDir "$InstalledFolder"
FunctionEnd

; An all-users install of an earlier version (1.4.1 installed for all users,
; in Program Files, under HKLM; a 32-bit setup, so its entry is in the
; 32-bit view). This setup cannot remove it without administrator rights:
; it asks, and only the old uninstaller is elevated. A silent setup does not
; ask (an elevation prompt is no silent step) and leaves it, saying so. The
; old install's Start-menu shortcut and Run value were the user's own, the
; same names this setup writes, so either way one of each is left.
Function FindAllUsersInstall
  StrCpy $RemoveAllUsers 0
  SetRegView 32
  ReadRegStr $AllUsersVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $AllUsersFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
  SetRegView default
  ${If} $AllUsersFolder == ""
  ${OrIfNot} ${FileExists} "$AllUsersFolder\Uninstall.exe"
    StrCpy $AllUsersFolder ""
    Return
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_ICONQUESTION|MB_YESNO "$(AllUsersFound)" IDNO +2
    StrCpy $RemoveAllUsers 1
  ${EndIf}
FunctionEnd

; Runs the all-users install's own uninstaller, elevated (Windows asks for
; an administrator's password for it alone). It copies itself away and
; returns at once; its last step removes its entry, which is waited for (up
; to 2 minutes).
Function RemoveAllUsersInstall
  ${If} $AllUsersFolder == ""
    Return
  ${EndIf}
  ${If} $RemoveAllUsers != 1
    DetailPrint "$(AllUsersLeft)"
    ${IfNot} ${Silent}
      MessageBox MB_ICONINFORMATION|MB_OK "$(AllUsersLeft)"
    ${EndIf}
    Return
  ${EndIf}
  DetailPrint "$(RemovingAllUsers)"
  ClearErrors
  ExecShellWait "runas" "$AllUsersFolder\Uninstall.exe" "/S"
  ${If} ${Errors}
    DetailPrint "$(AllUsersLeft)"
    MessageBox MB_ICONINFORMATION|MB_OK "$(AllUsersLeft)"
    Return
  ${EndIf}
  SetRegView 32
  StrCpy $3 0
  ${Do}
    ClearErrors
    EnumRegValue $1 HKLM "${UNINSTALL_KEY}" 0
    ${If} ${Errors}
    ${AndIf} $1 == ""
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
    ${If} $3 > 1200
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
  SetRegView default
FunctionEnd

Function DirectoryLeave
  Call CheckFolder
  ${If} $0 != 1
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(CannotInstall)$\r$\n$(ChooseAnother)"
    Abort
  ${EndIf}
FunctionEnd

; Started by the shell through the program's shortcut, as the signed-in
; user, with the program folder as its working folder: a setup started with
; "Run as administrator" would otherwise pass its elevation on, and Windows
; keeps a lower-integrity Skype's window messages away from an elevated
; window.
Function StartNow
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\Tavelink.lnk"'
FunctionEnd

; ---------------------------------------------------------------- install
Section "$(SectionProgram)" SecProgram
  SectionIn RO
  Call CheckFolder
  ${If} $0 != 1
    MessageBox MB_ICONSTOP|MB_OK "$(CannotInstall)$\r$\n$(NothingInstalled)" /SD IDOK
    DetailPrint "Not installed: $1"
    SetErrorLevel 2
    Quit
  ${EndIf}
  ; A copy that does not answer: the user ends it in Task Manager and retries.
  close_copy:
  Call CloseRunningCopy
  ${If} $0 != 1
    MessageBox MB_ICONSTOP|MB_RETRYCANCEL "$(StillRunning)" /SD IDCANCEL IDRETRY close_copy
    DetailPrint "Not installed: Tavelink is still running"
    SetErrorLevel 2
    Quit
  ${EndIf}
  close_bridge:
  Call CloseRunningBridge
  ${If} $0 != 1
    MessageBox MB_ICONSTOP|MB_RETRYCANCEL "$(BridgeStillRunning)" /SD IDCANCEL IDRETRY close_bridge
    DetailPrint "Not installed: the SIP bridge is still running"
    SetErrorLevel 2
    Quit
  ${EndIf}

  ${If} $InstalledVersion != ""
    DetailPrint "$(ReplacingInstalled)"
  ${EndIf}
  ; The user's files of the install being replaced come along first: its
  ; uninstaller (1.4.1's among them) may delete them.
  ${If} $InstalledFolder != ""
  ${AndIf} $InstalledFolder != $INSTDIR
    !insertmacro CarryProgramUserFiles "$InstalledFolder"
    !insertmacro CarryBridgeUserFiles "$InstalledFolder"
    !insertmacro CarryBaresipConfig "$InstalledFolder"
  ${EndIf}
  ${If} $AllUsersFolder != ""
    !insertmacro CarryProgramUserFiles "$AllUsersFolder"
  ${EndIf}
  Call RemoveInstalledElsewhere
  Call RemoveAllUsersInstall
  !insertmacro InstallFiles
  !insertmacro MergeProgramUserFiles
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The program folder, where the program finds its files whatever folder
  ; it is started in.
  WriteRegStr HKCU "${PROGRAM_KEY}" "TavelinkPath" "$INSTDIR"
  ; Tavelink.lnk in the program folder is what the Run value (written below
  ; or by the phone page) starts.
  SetOutPath "$INSTDIR"
  CreateShortcut "$INSTDIR\Tavelink.lnk" "$INSTDIR\Tavelink.exe" "" "$INSTDIR\Tavelink.exe" 0 SW_SHOWNORMAL "" "Tavelink"
  SetShellVarContext current
  ; An earlier release's entries at the top of the menu (this user's own,
  ; 1.4.1's among them) make way for the folder.
  Delete "$SMPROGRAMS\Tavelink.lnk"
  Delete "$SMPROGRAMS\Tavelink User Guide.lnk"
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\Tavelink.lnk" "$INSTDIR\Tavelink.exe" "" "$INSTDIR\Tavelink.exe" 0 SW_SHOWNORMAL "" "Tavelink"
  CreateShortcut "${MENU_FOLDER}\Tavelink User Guide.lnk" "$INSTDIR\User Guide.html"

  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${FULL_VERSION}"
  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "DisplayVersion" "${FULL_VERSION}"
  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tavelink.exe,0"
  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  ; Help: the guide installed with the program (and the project's pages when
  ; the release names them).
  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "HelpLink" "$INSTDIR\User Guide.html"
  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "Readme" "$INSTDIR\ReadMe.txt"
  !ifdef PROJECT_URL
    WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "URLInfoAbout" "${PROJECT_URL}"
    WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "URLUpdateInfo" "${PROJECT_URL}"
  !endif
  !ifdef COMMIT
    WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "Commit" "${COMMIT}"
  !endif
  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

; Writes a value of an INI file only when it differs, so that a file whose
; values stay keeps its bytes.
!macro SetIniValue FILE SECTION KEY VALUE
  ReadINIStr $R8 "${FILE}" "${SECTION}" "${KEY}"
  ${If} $R8 != "${VALUE}"
    WriteINIStr "${FILE}" "${SECTION}" "${KEY}" "${VALUE}"
    FlushINI "${FILE}"
  ${EndIf}
!macroend

; The bridge and its settings file, named as Tavelink's peer in the installed
; TavelinkCFG.ini, where Tavelink's watcher, launcher and attach check read
; it. A settings file of an earlier install stays (its device table is the
; user's; the release's new keys are merged in); the page's three values are
; written into it either way. With the shipped baresip the bridge starts and
; watches it (Start=, Config=: absolute paths, rewritten by every install
; unless they name another baresip), and writes its configuration once.
Section "$(SectionSipBridge)" SecBridge
  !insertmacro InstallBridgeFiles
  !insertmacro MergeBridgeUserFiles
  !insertmacro SetIniValue "${BRIDGE_INI}" "Baresip" "Address" "$BaresipAddress"
  !insertmacro SetIniValue "${BRIDGE_INI}" "Baresip" "Port" "$BaresipPort"
  !insertmacro SetIniValue "${BRIDGE_INI}" "Account" "Domain" "$SipDomain"
  !insertmacro SetIniValue "${PROGRAM_INI}" "Peer" "ProcessName" "${BRIDGE_EXE}"
  !insertmacro SetIniValue "${PROGRAM_INI}" "Peer" "Path" "bridge\${BRIDGE_EXE}"
!if ${BARESIP_SHIPPED} == 1
  ReadINIStr $1 "${BRIDGE_INI}" "Baresip" "Start"
  ${If} $1 == ""
  ${OrIf} $1 == "$PreviousBaresip"
  ${OrIf} $1 == "${BARESIP_EXE}"
    !insertmacro SetIniValue "${BRIDGE_INI}" "Baresip" "Start" "${BARESIP_EXE}"
    !insertmacro SetIniValue "${BRIDGE_INI}" "Baresip" "Config" "${BARESIP_CONFIG}"
  ${EndIf}
  DetailPrint "$(WritingBaresipConfig)"
  !if ${BARESIP_SRTP} == 1
    ExecWait '"$INSTDIR\bridge\${BRIDGE_EXE}" --write-baresip-config "${BARESIP_CONFIG}" --sounds "$INSTDIR\bridge\baresip\share" --sip-listen "$SipListen" --srtp' $1
  !else
    ExecWait '"$INSTDIR\bridge\${BRIDGE_EXE}" --write-baresip-config "${BARESIP_CONFIG}" --sounds "$INSTDIR\bridge\baresip\share" --sip-listen "$SipListen"' $1
  !endif
  ${If} $1 != 0
    DetailPrint "$(BaresipConfigFailed)"
  ${EndIf}
!endif
  ; Tavelink starts its peer at start-up only when RunWithSkype is 1; with
  ; the bridge as the peer that is what makes the handset a phone, so a
  ; first install turns it on. A value there is the user's choice (the
  ; phone page's checkbox) and stays.
  ClearErrors
  ReadRegDWORD $1 HKCU "${PROGRAM_KEY}" "RunWithSkype"
  ${If} ${Errors}
    WriteRegDWORD HKCU "${PROGRAM_KEY}" "RunWithSkype" 1
  ${EndIf}
SectionEnd

; Unticked (on an upgrade too): no bridge, and Skype is the peer again. The
; bridge's settings and baresip's configuration are the user's: they stay.
Section "-SIP bridge off"
  ${IfNot} ${SectionIsSelected} ${SecBridge}
    !insertmacro RemoveBridgeProgramFiles
    ReadINIStr $1 "${PROGRAM_INI}" "Peer" "ProcessName"
    ${If} $1 != ""
      DeleteINISec "${PROGRAM_INI}" "Peer"
      FlushINI "${PROGRAM_INI}"
    ${EndIf}
  ${EndIf}
SectionEnd

Section /o "$(SectionAutorun)" SecAutorun
  ; The same entry the phone page's AutoRun writes, quoted: the folder may
  ; hold spaces, and an unquoted value lets the system try "C:\Program"
  ; first. An unquoted value of an earlier setup is rewritten here.
  WriteRegStr HKCU "${RUN_KEY}" "Tavelink" '"$INSTDIR\Tavelink.lnk"'
  WriteRegDWORD HKCU "${PROGRAM_KEY}" "Autorun" 1
  ; The user's choice, which 1.4.1's uninstaller does not know: Tavelink
  ; puts its Run value back from it at start.
  WriteRegDWORD HKCU "${PROGRAM_KEY}" "AutorunChoice" 1
SectionEnd

Section "-Autorun off"
  ${IfNot} ${SectionIsSelected} ${SecAutorun}
    DeleteRegValue HKCU "${RUN_KEY}" "Tavelink"
    ReadRegDWORD $1 HKCU "${PROGRAM_KEY}" "Autorun"
    ${If} $1 != ""
      WriteRegDWORD HKCU "${PROGRAM_KEY}" "Autorun" 0
    ${EndIf}
    WriteRegDWORD HKCU "${PROGRAM_KEY}" "AutorunChoice" 0
  ${EndIf}
SectionEnd

Section "-Start when silent"
  ${If} ${Silent}
  ${AndIf} $StartAfter == 1
    Call StartNow
  ${EndIf}
SectionEnd

; NSIS quietly puts its default folder in place of a /D= folder it does not
; like (a path through a file, say); an administrator who named a folder
; must get that folder or an error. The process's own command line still
; holds the /D= part, which NSIS has cut from $CMDLINE.
Function TakeRequestedFolder
  System::Call 'kernel32::GetCommandLineW() t .r0'
  StrLen $1 $0
  StrCpy $2 $1
  ${Do}
    IntOp $2 $2 - 1
    ${If} $2 < 0
      Return
    ${EndIf}
    StrCpy $3 $0 4 $2
    ${If} $3 == " /D="
      IntOp $2 $2 + 4
      StrCpy $INSTDIR $0 "" $2
      Return
    ${EndIf}
  ${Loop}
FunctionEnd

Function .onInit
  Call TakeSetupLock
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  StrCpy $BackupDate "$2-$1-$0"
  Call TakeRequestedFolder
  ${GetParameters} $R0
  Call FindAllUsersInstall
  ; What is installed: the same version or an older one is replaced (the
  ; directory page says so); a newer one only when asked.
  ReadRegStr $InstalledVersion ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $InstalledFolder ${UNINSTALL_ROOT} "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $DirectoryTop "$(^DirText)"
  ${If} $InstalledVersion != ""
    ${VersionCompare} "$InstalledVersion" "${FULL_VERSION}" $R1
    ClearErrors
    StrCpy $R2 ""
    ${GetOptions} $R0 "/ALLOWDOWNGRADE=" $R2
    ${If} $R1 == 1
    ${AndIf} $R2 != 1
      MessageBox MB_ICONSTOP|MB_OK "$(NewerInstalled)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    ${If} $R1 == 2
      StrCpy $UpgradeWords "$(UpgradeFromTo)"
    ${ElseIf} $R1 == 0
      StrCpy $UpgradeWords "$(ReinstallSame)"
    ${Else}
      StrCpy $UpgradeWords "$(DowngradeTo)"
    ${EndIf}
    StrCpy $DirectoryTop "$(AlreadyInstalled)$\r$\n$\r$\n$(^DirText)"
  ${EndIf}
  ; An upgrade keeps the user's choice: the box is ticked when Tavelink
  ; starts with Windows now, or when the user chose so and 1.4.1's
  ; uninstaller has reset "Autorun" since.
  ReadRegDWORD $1 HKCU "${PROGRAM_KEY}" "Autorun"
  ReadRegDWORD $2 HKCU "${PROGRAM_KEY}" "AutorunChoice"
  ${If} $1 == 1
  ${OrIf} $2 == 1
    !insertmacro SelectSection ${SecAutorun}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/AUTORUN=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == 1
      !insertmacro SelectSection ${SecAutorun}
    ${Else}
      !insertmacro UnselectSection ${SecAutorun}
    ${EndIf}
  ${EndIf}
  StrCpy $StartAfter 0
  ClearErrors
  ${GetOptions} $R0 "/START=" $R1
  ${IfNot} ${Errors}
    StrCpy $StartAfter $R1
  ${EndIf}
  Call InitBridge
FunctionEnd

; The bridge's component and settings: an upgrade keeps what is installed
; (ticked when the bridge is there, its settings file's values on the page);
; otherwise the defaults, right for a baresip on this computer; the command
; line's options last. A silent setup with a bad value installs nothing.
Function InitBridge
  StrCpy $BaresipAddress "127.0.0.1"
  StrCpy $BaresipPort "4444"
  StrCpy $SipDomain ""
  StrCpy $SipListen "0.0.0.0:5060"
  StrCpy $PreviousBaresip "$InstalledFolder\bridge\baresip\baresip.exe"
  ; Ticked on a fresh install (and over 1.4.1, which had no bridge to
  ; choose); an upgrade keeps what the user chose.
  ${If} $InstalledFolder != ""
  ${AndIfNot} ${FileExists} "$InstalledFolder\bridge\${BRIDGE_EXE}"
    !insertmacro UnselectSection ${SecBridge}
  ${EndIf}
  ${If} $InstalledFolder != ""
  ${AndIf} ${FileExists} "$InstalledFolder\bridge\${BRIDGE_EXE}"
    !insertmacro SelectSection ${SecBridge}
    ReadINIStr $1 "$InstalledFolder\bridge\TavelinkSipBridge.ini" "Baresip" "Address"
    ${If} $1 != ""
      StrCpy $BaresipAddress $1
    ${EndIf}
    ReadINIStr $1 "$InstalledFolder\bridge\TavelinkSipBridge.ini" "Baresip" "Port"
    ${If} $1 != ""
      StrCpy $BaresipPort $1
    ${EndIf}
    ReadINIStr $SipDomain "$InstalledFolder\bridge\TavelinkSipBridge.ini" "Account" "Domain"
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SIPBRIDGE=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == 1
      !insertmacro SelectSection ${SecBridge}
    ${Else}
      !insertmacro UnselectSection ${SecBridge}
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/BARESIPADDRESS=" $R1
  ${IfNot} ${Errors}
    StrCpy $BaresipAddress $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/BARESIPPORT=" $R1
  ${IfNot} ${Errors}
    StrCpy $BaresipPort $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SIPDOMAIN=" $R1
  ${IfNot} ${Errors}
    StrCpy $SipDomain $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SIPLISTEN=" $R1
  ${IfNot} ${Errors}
    StrCpy $SipListen $R1
  ${EndIf}
  ${If} ${Silent}
  ${AndIf} ${SectionIsSelected} ${SecBridge}
    Call CheckBridgeSettings
    ${If} $0 != 1
      DetailPrint "Not installed: $1"
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; The bridge's page, only when its component is ticked.
Function BridgePageShow
  ${IfNot} ${SectionIsSelected} ${SecBridge}
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(BridgePageTitle)" "$(BridgePageSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 2u 45% 12u "$(BridgeAddressLabel)"
  Pop $0
  ${NSD_CreateText} 47% 0 40% 12u "$BaresipAddress"
  Pop $AddressField
  ${NSD_CreateLabel} 0 20u 45% 12u "$(BridgePortLabel)"
  Pop $0
  ${NSD_CreateNumber} 47% 18u 20% 12u "$BaresipPort"
  Pop $PortField
  ${NSD_CreateLabel} 0 38u 45% 20u "$(BridgeDomainLabel)"
  Pop $0
  ${NSD_CreateText} 47% 36u 50% 12u "$SipDomain"
  Pop $DomainField
  ${NSD_CreateLabel} 0 66u 100% 50u "$(BridgePageNote)"
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^InstallBtn)"
  nsDialogs::Show
FunctionEnd

; Takes the fields; stays on the page for a bad value, and asks before an
; address that is not this computer's, since ctrl_tcp lets anyone in.
Function BridgePageLeave
  ${NSD_GetText} $AddressField $BaresipAddress
  ${NSD_GetText} $PortField $BaresipPort
  ${NSD_GetText} $DomainField $SipDomain
  Call CheckBridgeSettings
  ${If} $0 != 1
    MessageBox MB_ICONEXCLAMATION|MB_OK "$1"
    Abort
  ${EndIf}
  StrCpy $1 $BaresipAddress 4
  ${If} $1 != "127."
  ${AndIf} $BaresipAddress != "localhost"
    MessageBox MB_ICONEXCLAMATION|MB_YESNO|MB_DEFBUTTON2 "$(BridgeNotLocal)" IDYES +2
    Abort
  ${EndIf}
FunctionEnd

; The page before the installation says "Install": the bridge's page, or
; the components page while the bridge is unticked (its page is skipped).
Function NextButtonText
  GetDlgItem $0 $HWNDPARENT 1
  ${If} ${SectionIsSelected} ${SecBridge}
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^NextBtn)"
  ${Else}
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^InstallBtn)"
  ${EndIf}
FunctionEnd

Function .onSelChange
  Call NextButtonText
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(DescProgram)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecBridge} "$(DescSipBridge)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutorun} "$(DescAutorun)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; -------------------------------------------------------------- uninstall
; Removing frees space: the components page's "Space required: 0.0 KB"
; says nothing, so it is hidden.
; The confirmation page's "Uninstalling from:" sits in a narrow column
; beside the folder, and a wider font than Windows' own (Wine's, a
; translation's) cuts it to "Uninstalling". It gets the whole row, and the
; folder the row below, as wide: both from the page's own rectangles, so at
; any DPI.
Function un.ConfirmShow
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $1 $0 1029
  GetDlgItem $2 $0 1000
  System::Call "*(i, i, i, i) p .r3"
  System::Call "user32::GetWindowRect(p r1, p r3)"
  System::Call "user32::MapWindowPoints(p 0, p r0, p r3, i 2)"
  System::Call "*$3(i .r4, i .r5, i .r6, i .r7)"
  System::Call "user32::GetWindowRect(p r2, p r3)"
  System::Call "user32::MapWindowPoints(p 0, p r0, p r3, i 2)"
  System::Call "*$3(i .R4, i .R5, i .R6, i .R7)"
  System::Free $3
  IntOp $R0 $R6 - $4
  IntOp $R1 $7 - $5
  ; SWP_NOZORDER | SWP_NOACTIVATE
  System::Call "user32::SetWindowPos(p r1, p 0, i r4, i r5, i R0, i R1, i 0x14)"
  IntOp $R2 $R1 / 2
  IntOp $R2 $7 + $R2
  IntOp $R3 $R7 - $R5
  System::Call "user32::SetWindowPos(p r2, p 0, i r4, i R2, i R0, i R3, i 0x14)"
FunctionEnd

Function un.ComponentsShow
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $1 $0 ${SPACE_REQUIRED_ID}
  ShowWindow $1 ${SW_HIDE}
FunctionEnd

Section "un.Tavelink" UnSecProgram
  SectionIn RO
  close_copy:
  Call un.CloseRunningCopy
  ${If} $0 != 1
    MessageBox MB_ICONSTOP|MB_RETRYCANCEL "$(StillRunningUninstall)" /SD IDCANCEL IDRETRY close_copy
    SetErrorLevel 2
    Quit
  ${EndIf}
  close_bridge:
  Call un.CloseRunningBridge
  ${If} $0 != 1
    MessageBox MB_ICONSTOP|MB_RETRYCANCEL "$(BridgeStillRunning)" /SD IDCANCEL IDRETRY close_bridge
    SetErrorLevel 2
    Quit
  ${EndIf}
  ; The user's files stay (TavelinkCFG.ini, KeyTable, the bridge's settings,
  ; baresip's configuration), and with them their folders.
  !insertmacro RemoveBridgeProgramFiles
  !insertmacro RemoveProgramFiles
  Delete "$INSTDIR\Tavelink.lnk"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext current
  Delete "${MENU_FOLDER}\Tavelink.lnk"
  Delete "${MENU_FOLDER}\Tavelink User Guide.lnk"
  RMDir "${MENU_FOLDER}"
  DeleteRegValue HKCU "${RUN_KEY}" "Tavelink"
  ; The installation's own values go with it; the user's settings stay.
  DeleteRegValue HKCU "${PROGRAM_KEY}" "TavelinkPath"
  ReadRegDWORD $1 HKCU "${PROGRAM_KEY}" "Autorun"
  ${If} $1 != ""
    WriteRegDWORD HKCU "${PROGRAM_KEY}" "Autorun" 0
  ${EndIf}
  ReadRegDWORD $1 HKCU "${PROGRAM_KEY}" "AutorunChoice"
  ${If} $1 != ""
    WriteRegDWORD HKCU "${PROGRAM_KEY}" "AutorunChoice" 0
  ${EndIf}
  DeleteRegKey ${UNINSTALL_ROOT} "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.$(SectionRemoveSettings)" UnSecSettings
  DeleteRegKey HKCU "${PROGRAM_KEY}"
  !insertmacro RemoveProgramUserFiles "$INSTDIR"
  !insertmacro RemoveBridgeUserFiles "$INSTDIR"
  RMDir /r "${BARESIP_CONFIG}"
  RMDir "$INSTDIR\bridge"
  RMDir "$INSTDIR"
  ; The log files of the troubleshooting switch.
  SetShellVarContext current
  Delete "$LOCALAPPDATA\Tavelink\Tavelink.log"
  Delete "$LOCALAPPDATA\Tavelink\Tavelink.old.log"
  RMDir "$LOCALAPPDATA\Tavelink"
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  ; A setup that runs this uninstaller holds the lock for it, and says so.
  ClearErrors
  ${GetOptions} $R0 "/INSETUP=" $R1
  ${If} ${Errors}
  ${OrIf} $R1 != 1
    Call un.TakeSetupLock
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 == 1
    !insertmacro SelectSection ${UnSecSettings}
  ${EndIf}
FunctionEnd
