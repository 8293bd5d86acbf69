; The installer's own texts in the program's four languages (NSIS's own
; page texts come with its language files). $1 is the reason a folder was
; refused.

LangString SectionProgram ${LANG_ENGLISH} "Tavelink (required)"
LangString SectionProgram ${LANG_SIMPCHINESE} "Tavelink（必需）"
LangString SectionProgram ${LANG_TRADCHINESE} "Tavelink（必要）"
LangString SectionProgram ${LANG_JAPANESE} "Tavelink（必須）"

LangString SectionAutorun ${LANG_ENGLISH} "Start Tavelink when Windows starts"
LangString SectionAutorun ${LANG_SIMPCHINESE} "Windows 启动时启动 Tavelink"
LangString SectionAutorun ${LANG_TRADCHINESE} "Windows 啟動時啟動 Tavelink"
LangString SectionAutorun ${LANG_JAPANESE} "Windows の起動時に Tavelink を起動する"

LangString StartNowText ${LANG_ENGLISH} "Start Tavelink now"
LangString StartNowText ${LANG_SIMPCHINESE} "立即启动 Tavelink"
LangString StartNowText ${LANG_TRADCHINESE} "立即啟動 Tavelink"
LangString StartNowText ${LANG_JAPANESE} "今すぐ Tavelink を起動する"

LangString SectionRemoveSettings ${LANG_ENGLISH} "Also remove my settings"
LangString SectionRemoveSettings ${LANG_SIMPCHINESE} "同时删除我的设置"
LangString SectionRemoveSettings ${LANG_TRADCHINESE} "同時刪除我的設定"
LangString SectionRemoveSettings ${LANG_JAPANESE} "設定も削除する"

LangString EndingRunningCopy ${LANG_ENGLISH} "Closing the running Tavelink"
LangString EndingRunningCopy ${LANG_SIMPCHINESE} "正在关闭运行中的 Tavelink"
LangString EndingRunningCopy ${LANG_TRADCHINESE} "正在關閉執行中的 Tavelink"
LangString EndingRunningCopy ${LANG_JAPANESE} "実行中の Tavelink を閉じています"

LangString ReasonTooLong ${LANG_ENGLISH} "The folder's path is longer than ${MAX_FOLDER} characters."
LangString ReasonTooLong ${LANG_SIMPCHINESE} "文件夹路径超过 ${MAX_FOLDER} 个字符。"
LangString ReasonTooLong ${LANG_TRADCHINESE} "資料夾路徑超過 ${MAX_FOLDER} 個字元。"
LangString ReasonTooLong ${LANG_JAPANESE} "フォルダーのパスが ${MAX_FOLDER} 文字を超えています。"

LangString ReasonUnwritable ${LANG_ENGLISH} "The folder cannot be written."
LangString ReasonUnwritable ${LANG_SIMPCHINESE} "无法写入该文件夹。"
LangString ReasonUnwritable ${LANG_TRADCHINESE} "無法寫入該資料夾。"
LangString ReasonUnwritable ${LANG_JAPANESE} "フォルダーに書き込めません。"

LangString CannotInstall ${LANG_ENGLISH} "Tavelink cannot be installed in$\r$\n$INSTDIR:$\r$\n$1"
LangString CannotInstall ${LANG_SIMPCHINESE} "无法将 Tavelink 安装到$\r$\n$INSTDIR：$\r$\n$1"
LangString CannotInstall ${LANG_TRADCHINESE} "無法將 Tavelink 安裝到$\r$\n$INSTDIR：$\r$\n$1"
LangString CannotInstall ${LANG_JAPANESE} "Tavelink を次の場所にインストールできません:$\r$\n$INSTDIR$\r$\n$1"

LangString ChooseAnother ${LANG_ENGLISH} "Please choose another folder."
LangString ChooseAnother ${LANG_SIMPCHINESE} "请选择其他文件夹。"
LangString ChooseAnother ${LANG_TRADCHINESE} "請選擇其他資料夾。"
LangString ChooseAnother ${LANG_JAPANESE} "別のフォルダーを選んでください。"

LangString NothingInstalled ${LANG_ENGLISH} "Nothing was installed."
LangString NothingInstalled ${LANG_SIMPCHINESE} "未安装任何内容。"
LangString NothingInstalled ${LANG_TRADCHINESE} "未安裝任何內容。"
LangString NothingInstalled ${LANG_JAPANESE} "何もインストールされていません。"

LangString StillRunning ${LANG_ENGLISH} "Tavelink is running and does not answer, so it cannot be closed for the update. End Tavelink.exe in Task Manager (Ctrl+Shift+Esc), then choose Retry. Cancel ends the setup; nothing was changed."
LangString StillRunning ${LANG_SIMPCHINESE} "Tavelink 正在运行且没有响应，因此无法为更新而关闭。请在任务管理器（Ctrl+Shift+Esc）中结束 Tavelink.exe，然后选择“重试”。“取消”将结束安装程序；未做任何更改。"
LangString StillRunning ${LANG_TRADCHINESE} "Tavelink 正在執行且沒有回應，因此無法為更新而關閉。請在工作管理員（Ctrl+Shift+Esc）中結束 Tavelink.exe，然後選擇「重試」。「取消」將結束安裝程式；未做任何變更。"
LangString StillRunning ${LANG_JAPANESE} "Tavelink が実行中で応答しないため、更新のために閉じることができません。タスク マネージャー (Ctrl+Shift+Esc) で Tavelink.exe を終了してから、[再試行] を選んでください。[キャンセル] でセットアップを終了します。何も変更されていません。"

LangString StillRunningUninstall ${LANG_ENGLISH} "Tavelink is running and does not answer, so it cannot be closed. End Tavelink.exe in Task Manager (Ctrl+Shift+Esc), then choose Retry. Cancel ends the uninstaller; nothing was removed."
LangString StillRunningUninstall ${LANG_SIMPCHINESE} "Tavelink 正在运行且没有响应，因此无法关闭。请在任务管理器（Ctrl+Shift+Esc）中结束 Tavelink.exe，然后选择“重试”。“取消”将结束卸载程序；未删除任何内容。"
LangString StillRunningUninstall ${LANG_TRADCHINESE} "Tavelink 正在執行且沒有回應，因此無法關閉。請在工作管理員（Ctrl+Shift+Esc）中結束 Tavelink.exe，然後選擇「重試」。「取消」將結束解除安裝程式；未移除任何內容。"
LangString StillRunningUninstall ${LANG_JAPANESE} "Tavelink が実行中で応答しないため、閉じることができません。タスク マネージャー (Ctrl+Shift+Esc) で Tavelink.exe を終了してから、[再試行] を選んでください。[キャンセル] でアンインストーラーを終了します。何も削除されていません。"

LangString SetupAlreadyRunning ${LANG_ENGLISH} "Another Tavelink setup or uninstaller is already running. Finish it first; this one ends now."
LangString SetupAlreadyRunning ${LANG_SIMPCHINESE} "另一个 Tavelink 安装或卸载程序正在运行。请先完成它；本程序现在结束。"
LangString SetupAlreadyRunning ${LANG_TRADCHINESE} "另一個 Tavelink 安裝或解除安裝程式正在執行。請先完成它；本程式現在結束。"
LangString SetupAlreadyRunning ${LANG_JAPANESE} "別の Tavelink のセットアップまたはアンインストーラーが実行中です。先にそちらを終えてください。このプログラムは終了します。"

LangString AlreadyInstalled ${LANG_ENGLISH} "Tavelink $InstalledVersion is already installed in $InstalledFolder: this setup $UpgradeWords Your settings are kept."
LangString AlreadyInstalled ${LANG_SIMPCHINESE} "Tavelink $InstalledVersion 已安装在 $InstalledFolder：本安装程序$UpgradeWords 您的设置将保留。"
LangString AlreadyInstalled ${LANG_TRADCHINESE} "Tavelink $InstalledVersion 已安裝在 $InstalledFolder：本安裝程式$UpgradeWords 您的設定將保留。"
LangString AlreadyInstalled ${LANG_JAPANESE} "Tavelink $InstalledVersion は $InstalledFolder に既にインストールされています。このセットアップは$UpgradeWords 設定はそのまま残ります。"

LangString ReplacingInstalled ${LANG_ENGLISH} "Replacing Tavelink $InstalledVersion in $InstalledFolder"
LangString ReplacingInstalled ${LANG_SIMPCHINESE} "正在替换 $InstalledFolder 中的 Tavelink $InstalledVersion"
LangString ReplacingInstalled ${LANG_TRADCHINESE} "正在取代 $InstalledFolder 中的 Tavelink $InstalledVersion"
LangString ReplacingInstalled ${LANG_JAPANESE} "$InstalledFolder の Tavelink $InstalledVersion を置き換えています"

LangString NewerInstalled ${LANG_ENGLISH} "A newer Tavelink ($InstalledVersion) is installed in $InstalledFolder, and this setup holds an older one (${FULL_VERSION}); nothing was changed. Keep using $InstalledVersion, or, to go back to ${FULL_VERSION}, uninstall Tavelink in Settings → Apps (your settings are kept) and run this setup again."
LangString NewerInstalled ${LANG_SIMPCHINESE} "$InstalledFolder 中已安装较新的 Tavelink（$InstalledVersion），而本安装程序是较旧的版本（${FULL_VERSION}）；未做任何更改。请继续使用 $InstalledVersion；若要回到 ${FULL_VERSION}，请在“设置 → 应用”中卸载 Tavelink（您的设置将保留），然后再次运行本安装程序。"
LangString NewerInstalled ${LANG_TRADCHINESE} "$InstalledFolder 中已安裝較新的 Tavelink（$InstalledVersion），而本安裝程式是較舊的版本（${FULL_VERSION}）；未做任何變更。請繼續使用 $InstalledVersion；若要回到 ${FULL_VERSION}，請在「設定 → 應用程式」中解除安裝 Tavelink（您的設定將保留），然後再次執行本安裝程式。"
LangString NewerInstalled ${LANG_JAPANESE} "$InstalledFolder に新しい Tavelink ($InstalledVersion) がインストールされており、このセットアップは古いバージョン (${FULL_VERSION}) です。何も変更されていません。$InstalledVersion をそのままお使いください。${FULL_VERSION} に戻すには、[設定] → [アプリ] で Tavelink をアンインストールし (設定は残ります)、このセットアップをもう一度実行してください。"

LangString LicenceBottom ${LANG_ENGLISH} "Tavelink is free software under the MIT License: you may use, copy, change and share it. It comes without warranty."
LangString LicenceBottom ${LANG_SIMPCHINESE} "Tavelink 是 MIT 许可证下的自由软件：您可以使用、复制、修改和分享它。本软件不提供任何担保。"
LangString LicenceBottom ${LANG_TRADCHINESE} "Tavelink 是 MIT 授權下的自由軟體：您可以使用、複製、修改和分享它。本軟體不提供任何擔保。"
LangString LicenceBottom ${LANG_JAPANESE} "Tavelink は MIT ライセンスのフリーソフトウェアです。使用、複製、変更、共有ができます。無保証です。"

LangString RemovingInstalled ${LANG_ENGLISH} "Removing Tavelink $InstalledVersion from $InstalledFolder"
LangString RemovingInstalled ${LANG_SIMPCHINESE} "正在从 $InstalledFolder 删除 Tavelink $InstalledVersion"
LangString RemovingInstalled ${LANG_TRADCHINESE} "正在從 $InstalledFolder 移除 Tavelink $InstalledVersion"
LangString RemovingInstalled ${LANG_JAPANESE} "$InstalledFolder から Tavelink $InstalledVersion を削除しています"

LangString InstalledNotRemoved ${LANG_ENGLISH} "The Tavelink installed in $InstalledFolder could not be removed. Uninstall it from Settings → Apps, then run the setup again. Nothing new was installed."
LangString InstalledNotRemoved ${LANG_SIMPCHINESE} "无法删除安装在 $InstalledFolder 中的 Tavelink。请从“设置 → 应用”中卸载它，然后重新运行安装程序。未安装任何新内容。"
LangString InstalledNotRemoved ${LANG_TRADCHINESE} "無法移除安裝在 $InstalledFolder 中的 Tavelink。請從「設定 → 應用程式」解除安裝，然後重新執行安裝程式。未安裝任何新內容。"
LangString InstalledNotRemoved ${LANG_JAPANESE} "$InstalledFolder にインストールされている Tavelink を削除できませんでした。[設定] → [アプリ] からアンインストールしてから、セットアップをもう一度実行してください。新しいものは何もインストールされていません。"

LangString AllUsersFound ${LANG_ENGLISH} "Tavelink $AllUsersVersion is installed for all users in $AllUsersFolder. This setup installs Tavelink for you alone, in your own folder.$\r$\n$\r$\nRemove the all-users installation now? Windows will ask for an administrator's password for its uninstaller only."
LangString AllUsersFound ${LANG_SIMPCHINESE} "Tavelink $AllUsersVersion 已为所有用户安装在 $AllUsersFolder。本安装程序只为您一人安装 Tavelink，装在您自己的文件夹中。$\r$\n$\r$\n现在删除为所有用户安装的版本吗？Windows 只会为其卸载程序询问管理员密码。"
LangString AllUsersFound ${LANG_TRADCHINESE} "Tavelink $AllUsersVersion 已為所有使用者安裝在 $AllUsersFolder。本安裝程式只為您一人安裝 Tavelink，裝在您自己的資料夾中。$\r$\n$\r$\n現在移除為所有使用者安裝的版本嗎？Windows 只會為其解除安裝程式詢問系統管理員密碼。"
LangString AllUsersFound ${LANG_JAPANESE} "Tavelink $AllUsersVersion がすべてのユーザー用に $AllUsersFolder にインストールされています。このセットアップは Tavelink をあなた専用に、あなた自身のフォルダーにインストールします。$\r$\n$\r$\nすべてのユーザー用のインストールを今すぐ削除しますか？管理者のパスワードを求められるのは、そのアンインストーラーだけです。"

LangString RemovingAllUsers ${LANG_ENGLISH} "Removing the all-users Tavelink $AllUsersVersion from $AllUsersFolder"
LangString RemovingAllUsers ${LANG_SIMPCHINESE} "正在从 $AllUsersFolder 删除为所有用户安装的 Tavelink $AllUsersVersion"
LangString RemovingAllUsers ${LANG_TRADCHINESE} "正在從 $AllUsersFolder 移除為所有使用者安裝的 Tavelink $AllUsersVersion"
LangString RemovingAllUsers ${LANG_JAPANESE} "$AllUsersFolder からすべてのユーザー用の Tavelink $AllUsersVersion を削除しています"

LangString AllUsersLeft ${LANG_ENGLISH} "The all-users Tavelink $AllUsersVersion stays in $AllUsersFolder. It no longer starts with Windows for you and has no Start-menu entry of yours; an administrator can uninstall it from Settings → Apps. Should its uninstaller remove your start with Windows, Tavelink puts it back the next time it starts."
LangString AllUsersLeft ${LANG_SIMPCHINESE} "为所有用户安装的 Tavelink $AllUsersVersion 仍保留在 $AllUsersFolder。它不再随 Windows 为您启动，也没有您的开始菜单项；管理员可以从“设置 → 应用”中卸载它。如果它的卸载程序删除了您的随 Windows 启动，Tavelink 会在下次启动时将其恢复。"
LangString AllUsersLeft ${LANG_TRADCHINESE} "為所有使用者安裝的 Tavelink $AllUsersVersion 仍保留在 $AllUsersFolder。它不再隨 Windows 為您啟動，也沒有您的開始功能表項目；系統管理員可以從「設定 → 應用程式」解除安裝它。若它的解除安裝程式移除了您的隨 Windows 啟動，Tavelink 會在下次啟動時將其還原。"
LangString AllUsersLeft ${LANG_JAPANESE} "すべてのユーザー用の Tavelink $AllUsersVersion は $AllUsersFolder に残ります。あなたの Windows 起動時にはもう起動せず、あなたのスタート メニュー項目もありません。管理者は [設定] → [アプリ] からアンインストールできます。そのアンインストーラーがあなたの Windows 起動時の起動を削除しても、Tavelink は次回の起動時にそれを元に戻します。"

LangString ViewGuideText ${LANG_ENGLISH} "View the user guide"
LangString ViewGuideText ${LANG_SIMPCHINESE} "查看用户指南"
LangString ViewGuideText ${LANG_TRADCHINESE} "檢視使用者指南"
LangString ViewGuideText ${LANG_JAPANESE} "ユーザー ガイドを表示する"

; The "SIP bridge" component and its settings page.
LangString SectionSipBridge ${LANG_ENGLISH} "SIP bridge with baresip (internet calls)"
LangString SectionSipBridge ${LANG_SIMPCHINESE} "SIP 桥与 baresip（网络通话）"
LangString SectionSipBridge ${LANG_TRADCHINESE} "SIP 橋與 baresip（網路通話）"
LangString SectionSipBridge ${LANG_JAPANESE} "SIP ブリッジと baresip (インターネット通話)"

LangString BridgePageTitle ${LANG_ENGLISH} "SIP bridge"
LangString BridgePageTitle ${LANG_SIMPCHINESE} "SIP 桥接"
LangString BridgePageTitle ${LANG_TRADCHINESE} "SIP 橋接"
LangString BridgePageTitle ${LANG_JAPANESE} "SIP ブリッジ"

LangString BridgePageSubtitle ${LANG_ENGLISH} "Where the bridge finds baresip, and your SIP account's domain."
LangString BridgePageSubtitle ${LANG_SIMPCHINESE} "桥接在哪里找到 baresip，以及您的 SIP 账户的域。"
LangString BridgePageSubtitle ${LANG_TRADCHINESE} "橋接在哪裡找到 baresip，以及您的 SIP 帳戶的網域。"
LangString BridgePageSubtitle ${LANG_JAPANESE} "ブリッジが baresip を見つける場所と、SIP アカウントのドメイン。"

LangString BridgeAddressLabel ${LANG_ENGLISH} "baresip's ctrl_tcp address:"
LangString BridgeAddressLabel ${LANG_SIMPCHINESE} "baresip 的 ctrl_tcp 地址："
LangString BridgeAddressLabel ${LANG_TRADCHINESE} "baresip 的 ctrl_tcp 位址："
LangString BridgeAddressLabel ${LANG_JAPANESE} "baresip の ctrl_tcp アドレス:"

LangString BridgePortLabel ${LANG_ENGLISH} "Port (ctrl_tcp_listen):"
LangString BridgePortLabel ${LANG_SIMPCHINESE} "端口（ctrl_tcp_listen）："
LangString BridgePortLabel ${LANG_TRADCHINESE} "連接埠（ctrl_tcp_listen）："
LangString BridgePortLabel ${LANG_JAPANESE} "ポート (ctrl_tcp_listen):"

LangString BridgeDomainLabel ${LANG_ENGLISH} "Account's domain (for numbers typed on the handset):"
LangString BridgeDomainLabel ${LANG_SIMPCHINESE} "账户的域（用于在话机上输入的号码）："
LangString BridgeDomainLabel ${LANG_TRADCHINESE} "帳戶的網域（用於在話機上輸入的號碼）："
LangString BridgeDomainLabel ${LANG_JAPANESE} "アカウントのドメイン（ハンドセットで入力した番号用）:"

LangString BridgePageNote ${LANG_ENGLISH} "The defaults are right for the baresip installed with the bridge (ctrl_tcp_listen 127.0.0.1:4444). ctrl_tcp has no password: keep it on 127.0.0.1. Your SIP account is set in Tavelink (its tray menu, $\"SIP account...$\"); it is not asked for here."
LangString BridgePageNote ${LANG_SIMPCHINESE} "默认值适用于随桥接程序安装的 baresip（ctrl_tcp_listen 127.0.0.1:4444）。ctrl_tcp 没有密码：请保持在 127.0.0.1。您的 SIP 账户在 Tavelink 中设置（托盘菜单“SIP 账户...”），此处不会询问。"
LangString BridgePageNote ${LANG_TRADCHINESE} "預設值適用於隨橋接程式安裝的 baresip（ctrl_tcp_listen 127.0.0.1:4444）。ctrl_tcp 沒有密碼：請保持在 127.0.0.1。您的 SIP 帳戶在 Tavelink 中設定（系統匣選單「SIP 帳戶...」），此處不會詢問。"
LangString BridgePageNote ${LANG_JAPANESE} "既定値は、ブリッジと一緒にインストールされる baresip (ctrl_tcp_listen 127.0.0.1:4444) に合っています。ctrl_tcp にはパスワードがありません。127.0.0.1 のままにしてください。SIP アカウントは Tavelink のトレイ メニュー「SIP アカウント...」で設定します。ここでは尋ねません。"

LangString BridgeBadPort ${LANG_ENGLISH} "The port must be a number from 1 to 65535."
LangString BridgeBadPort ${LANG_SIMPCHINESE} "端口必须是 1 到 65535 之间的数字。"
LangString BridgeBadPort ${LANG_TRADCHINESE} "連接埠必須是 1 到 65535 之間的數字。"
LangString BridgeBadPort ${LANG_JAPANESE} "ポートは 1 から 65535 までの数字にしてください。"

LangString BridgeBadText ${LANG_ENGLISH} "The address must not be empty, and neither the address nor the domain may hold a space."
LangString BridgeBadText ${LANG_SIMPCHINESE} "地址不能为空，地址和域都不能包含空格。"
LangString BridgeBadText ${LANG_TRADCHINESE} "位址不能為空，位址和網域都不能包含空格。"
LangString BridgeBadText ${LANG_JAPANESE} "アドレスは空にできません。アドレスにもドメインにも空白は使えません。"

LangString BridgeNotLocal ${LANG_ENGLISH} "$BaresipAddress is not this computer. ctrl_tcp has no password: every program that reaches it there can place calls on your account. Use it anyway?"
LangString BridgeNotLocal ${LANG_SIMPCHINESE} "$BaresipAddress 不是本机。ctrl_tcp 没有密码：任何能访问它的程序都可以用您的账户拨打电话。仍要使用吗？"
LangString BridgeNotLocal ${LANG_TRADCHINESE} "$BaresipAddress 不是本機。ctrl_tcp 沒有密碼：任何能存取它的程式都可以用您的帳戶撥打電話。仍要使用嗎？"
LangString BridgeNotLocal ${LANG_JAPANESE} "$BaresipAddress はこのコンピューターではありません。ctrl_tcp にはパスワードがないため、そこに届くどのプログラムもあなたのアカウントで発信できます。それでも使いますか?"

LangString EndingRunningBridge ${LANG_ENGLISH} "Closing the running SIP bridge"
LangString EndingRunningBridge ${LANG_SIMPCHINESE} "正在关闭运行中的 SIP 桥接"
LangString EndingRunningBridge ${LANG_TRADCHINESE} "正在關閉執行中的 SIP 橋接"
LangString EndingRunningBridge ${LANG_JAPANESE} "実行中の SIP ブリッジを閉じています"

LangString BridgeStillRunning ${LANG_ENGLISH} "The SIP bridge (TavelinkSipBridge.exe) is running and does not answer, so it cannot be closed. End TavelinkSipBridge.exe in Task Manager (Ctrl+Shift+Esc), then choose Retry. Cancel ends here; nothing was changed."
LangString BridgeStillRunning ${LANG_SIMPCHINESE} "SIP 桥（TavelinkSipBridge.exe）正在运行且没有响应，因此无法关闭。请在任务管理器（Ctrl+Shift+Esc）中结束 TavelinkSipBridge.exe，然后选择“重试”。“取消”将在此结束；未做任何更改。"
LangString BridgeStillRunning ${LANG_TRADCHINESE} "SIP 橋（TavelinkSipBridge.exe）正在執行且沒有回應，因此無法關閉。請在工作管理員（Ctrl+Shift+Esc）中結束 TavelinkSipBridge.exe，然後選擇「重試」。「取消」將在此結束；未做任何變更。"
LangString BridgeStillRunning ${LANG_JAPANESE} "SIP ブリッジ (TavelinkSipBridge.exe) が実行中で応答しないため、閉じることができません。タスク マネージャー (Ctrl+Shift+Esc) で TavelinkSipBridge.exe を終了してから、[再試行] を選んでください。[キャンセル] でここで終了します。何も変更されていません。"


LangString UpgradeFromTo ${LANG_ENGLISH} "upgrades it from $InstalledVersion to ${FULL_VERSION}."
LangString UpgradeFromTo ${LANG_SIMPCHINESE} "将其从 $InstalledVersion 升级到 ${FULL_VERSION}。"
LangString UpgradeFromTo ${LANG_TRADCHINESE} "將其從 $InstalledVersion 升級到 ${FULL_VERSION}。"
LangString UpgradeFromTo ${LANG_JAPANESE} "$InstalledVersion から ${FULL_VERSION} にアップグレードします。"

LangString ReinstallSame ${LANG_ENGLISH} "installs ${FULL_VERSION} again."
LangString ReinstallSame ${LANG_SIMPCHINESE} "将再次安装 ${FULL_VERSION}。"
LangString ReinstallSame ${LANG_TRADCHINESE} "將再次安裝 ${FULL_VERSION}。"
LangString ReinstallSame ${LANG_JAPANESE} "${FULL_VERSION} をもう一度インストールします。"

LangString DowngradeTo ${LANG_ENGLISH} "replaces it by the older ${FULL_VERSION}."
LangString DowngradeTo ${LANG_SIMPCHINESE} "将其替换为较旧的 ${FULL_VERSION}。"
LangString DowngradeTo ${LANG_TRADCHINESE} "將其取代為較舊的 ${FULL_VERSION}。"
LangString DowngradeTo ${LANG_JAPANESE} "古い ${FULL_VERSION} に置き換えます。"

LangString ComponentsTop ${LANG_ENGLISH} "Skype alone no longer works: Skype's desktop API has been gone from its clients since 2018, and Skype closed on 5 May 2025. The SIP bridge lets the handset call through a SIP account instead."
LangString ComponentsTop ${LANG_SIMPCHINESE} "仅靠 Skype 已无法使用：Skype 桌面 API 自 2018 年起已从其客户端中移除，且 Skype 已于 2025 年 5 月 5 日关闭。SIP 桥让话机改为通过 SIP 账户通话。"
LangString ComponentsTop ${LANG_TRADCHINESE} "僅靠 Skype 已無法使用：Skype 桌面 API 自 2018 年起已從其用戶端中移除，且 Skype 已於 2025 年 5 月 5 日關閉。SIP 橋讓話機改為透過 SIP 帳戶通話。"
LangString ComponentsTop ${LANG_JAPANESE} "Skype だけではもう使えません。Skype のデスクトップ API は 2018 年からクライアントから消え、Skype は 2025 年 5 月 5 日に終了しました。SIP ブリッジを使うと、ハンドセットは代わりに SIP アカウントで通話します。"

LangString DescProgram ${LANG_ENGLISH} "The tray program that drives the handset."
LangString DescProgram ${LANG_SIMPCHINESE} "驱动话机的托盘程序。"
LangString DescProgram ${LANG_TRADCHINESE} "驅動話機的系統匣程式。"
LangString DescProgram ${LANG_JAPANESE} "ハンドセットを動かすトレイ プログラム。"

LangString DescSipBridge ${LANG_ENGLISH} "Calls over the internet with a SIP account: the bridge and baresip 1.0.0 (G.711), set up for the handset's sound device. Untick it only to stay with Skype."
LangString DescSipBridge ${LANG_SIMPCHINESE} "使用 SIP 账户进行网络通话：桥接程序和 baresip 1.0.0（G.711），已为话机的声音设备设置好。仅在继续使用 Skype 时取消勾选。"
LangString DescSipBridge ${LANG_TRADCHINESE} "使用 SIP 帳戶進行網路通話：橋接程式和 baresip 1.0.0（G.711），已為話機的音效裝置設定好。僅在繼續使用 Skype 時取消勾選。"
LangString DescSipBridge ${LANG_JAPANESE} "SIP アカウントでインターネット通話: ブリッジと baresip 1.0.0 (G.711)、ハンドセットのサウンド デバイス用に設定済み。Skype を使い続ける場合だけチェックを外してください。"

LangString DescAutorun ${LANG_ENGLISH} "Tavelink starts when you sign in to Windows."
LangString DescAutorun ${LANG_SIMPCHINESE} "登录 Windows 时启动 Tavelink。"
LangString DescAutorun ${LANG_TRADCHINESE} "登入 Windows 時啟動 Tavelink。"
LangString DescAutorun ${LANG_JAPANESE} "Windows にサインインしたときに Tavelink を起動します。"

LangString MergedKey ${LANG_ENGLISH} "Added the new setting [$R5] $R6 to $R7 (the previous file: $R7.$BackupDate.bak)"
LangString MergedKey ${LANG_SIMPCHINESE} "已将新设置 [$R5] $R6 添加到 $R7（之前的文件：$R7.$BackupDate.bak）"
LangString MergedKey ${LANG_TRADCHINESE} "已將新設定 [$R5] $R6 新增到 $R7（先前的檔案：$R7.$BackupDate.bak）"
LangString MergedKey ${LANG_JAPANESE} "新しい設定 [$R5] $R6 を $R7 に追加しました (以前のファイル: $R7.$BackupDate.bak)"

LangString MergedLine ${LANG_ENGLISH} "Added the new key $R1 to $R0 (the previous file: $R0.$BackupDate.bak)"
LangString MergedLine ${LANG_SIMPCHINESE} "已将新按键 $R1 添加到 $R0（之前的文件：$R0.$BackupDate.bak）"
LangString MergedLine ${LANG_TRADCHINESE} "已將新按鍵 $R1 新增到 $R0（先前的檔案：$R0.$BackupDate.bak）"
LangString MergedLine ${LANG_JAPANESE} "新しいキー $R1 を $R0 に追加しました (以前のファイル: $R0.$BackupDate.bak)"

LangString WritingBaresipConfig ${LANG_ENGLISH} "Setting up baresip for the handset's sound device"
LangString WritingBaresipConfig ${LANG_SIMPCHINESE} "正在为话机的声音设备设置 baresip"
LangString WritingBaresipConfig ${LANG_TRADCHINESE} "正在為話機的音效裝置設定 baresip"
LangString WritingBaresipConfig ${LANG_JAPANESE} "ハンドセットのサウンド デバイス用に baresip を設定しています"

LangString BaresipConfigFailed ${LANG_ENGLISH} "baresip's configuration could not be written in ${BARESIP_CONFIG}"
LangString BaresipConfigFailed ${LANG_SIMPCHINESE} "无法在 ${BARESIP_CONFIG} 中写入 baresip 的配置"
LangString BaresipConfigFailed ${LANG_TRADCHINESE} "無法在 ${BARESIP_CONFIG} 中寫入 baresip 的設定"
LangString BaresipConfigFailed ${LANG_JAPANESE} "${BARESIP_CONFIG} に baresip の設定を書き込めませんでした"
