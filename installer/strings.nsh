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

LangString EndingRunningCopy ${LANG_ENGLISH} "Ending the running Tavelink (its Exit command)"
LangString EndingRunningCopy ${LANG_SIMPCHINESE} "正在结束运行中的 Tavelink（退出命令）"
LangString EndingRunningCopy ${LANG_TRADCHINESE} "正在結束執行中的 Tavelink（離開命令）"
LangString EndingRunningCopy ${LANG_JAPANESE} "実行中の Tavelink を終了しています（「終わり」コマンド）"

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

LangString StillRunning ${LANG_ENGLISH} "Tavelink is running and did not end. End it from its tray menu (Exit), then run the setup again. Nothing was changed."
LangString StillRunning ${LANG_SIMPCHINESE} "Tavelink 正在运行且未能结束。请从其托盘菜单（退出）结束它，然后重新运行安装程序。未做任何更改。"
LangString StillRunning ${LANG_TRADCHINESE} "Tavelink 正在執行且未能結束。請從其系統匣選單（離開）結束它，然後重新執行安裝程式。未做任何變更。"
LangString StillRunning ${LANG_JAPANESE} "Tavelink が実行中で、終了しませんでした。トレイのメニュー（終わり）で終了してから、セットアップをもう一度実行してください。何も変更されていません。"

LangString StillRunningUninstall ${LANG_ENGLISH} "Tavelink is running and did not end. End it from its tray menu (Exit), then uninstall again."
LangString StillRunningUninstall ${LANG_SIMPCHINESE} "Tavelink 正在运行且未能结束。请从其托盘菜单（退出）结束它，然后重新卸载。"
LangString StillRunningUninstall ${LANG_TRADCHINESE} "Tavelink 正在執行且未能結束。請從其系統匣選單（離開）結束它，然後重新解除安裝。"
LangString StillRunningUninstall ${LANG_JAPANESE} "Tavelink が実行中で、終了しませんでした。トレイのメニュー（終わり）で終了してから、もう一度アンインストールしてください。"
