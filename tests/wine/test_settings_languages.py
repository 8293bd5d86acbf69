"""Every page of the settings sheet in each language, under Wine, hosted by
SettingsHost.exe: the language switch relabels the pages that have a window
and the tabs; a page opened for the first time afterwards relabels itself.
With TAVELINK_SETTINGS_SHOTS set to a folder, a screenshot of every page in
every language is written there (docs/settings/ holds the committed ones)."""

import os
import pathlib

import gui_wait as gw
import harness
import sheet_driver as sd

ROOT = pathlib.Path(__file__).resolve().parents[2]

LANGUAGES = {0: "en", 1: "zh-Hans", 2: "zh-Hant", 6: "ja"}
PAGES = ["audio", "phone", "ringing", "version"]
# Control id -> base id of its text, per page.
LABELS = {
    "audio": {1032: 10152, 1033: 10153, 1034: 10154, 1105: 10155, 1035: 10156, 1036: 10157, 1037: 10158,
              1038: 10159, 1039: 10160, 1040: 10161, 1041: 10162},
    "phone": {1044: 10167, 1115: 10168, 1045: 10179, 1116: 10180, 1046: 10178, 1111: 10181},
    "ringing": {1042: 10169, 1004: 10170, 1007: 10171, 1008: 10172, 1043: 10173, 1029: 10174, 1030: 10175},
    "version": {1030: 10176, 1031: 10177},
}
TABS = [10182, 10183, 10184, 10185]
# The SIP account page, the fifth tab when [Peer] names the SIP bridge.
ACCOUNT_LABELS = {1200: 12041, 1202: 12042, 1204: 12057, 1205: 12043, 1207: 12044, 1209: 12045, 1211: 12046,
                  1213: 12047, 1215: 12048, 1217: 12052, 1220: 12053}
ACCOUNT_TAB = 12040
BRIDGE_PEER = b"\r\n[Peer]\r\nProcessName=TavelinkSipBridge.exe\r\nPath=bridge\\TavelinkSipBridge.exe\r\n"


def strings():
    table = {}
    for line in (ROOT / "res" / "strings" / "settings.txt").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#") and "\t" in line:
            ident, text = line.split("\t", 1)
            table[int(ident)] = text
    return table


def window_text(layout, cid):
    return layout["texts"][cid]


def test():
    text = strings()
    shots = os.environ.get("TAVELINK_SETTINGS_SHOTS")
    with harness.Session("settings-languages") as s:
        folder = s.install()
        host = sd.Host(s, folder)
        # The language switch while only the audio page has a window: the
        # ringing page relabels itself when it is first opened.
        host.request(sd.LANGUAGE, 1)
        gw.show_sheet(s, host)
        d = gw.Sheet(s, host.layout, host)
        lay = d.refresh()
        assert lay["titles"] == [text[100 + t] for t in TABS], lay["titles"]
        lay = d.tab(2)
        for cid, base in LABELS["ringing"].items():
            assert window_text(lay, cid) == text[100 + base], (cid, window_text(lay, cid))
        assert s.reg_query(harness.PROGRAM_KEY, "Language") == ("REG_DWORD", 1)

        for language, tag in LANGUAGES.items():
            host.request(sd.LANGUAGE, language)
            d.tab(0)
            assert d.layout["titles"] == [text[language * 100 + t] for t in TABS], (language, d.layout["titles"])
            for index, page in enumerate(PAGES):
                lay = d.tab(index)
                for cid, base in LABELS[page].items():
                    want = text[language * 100 + base]
                    assert window_text(lay, cid) == want, (tag, page, cid, window_text(lay, cid), want)
                if page == "version":
                    assert "V 1.4.1" in lay["values"].values()
                if shots:
                    d.screenshot(pathlib.Path(shots) / f"{page}-{tag}.png")
        # Hidden while switching: relabelled all the same, still hidden.
        d.click(sd.CANCEL)
        gw.wait_state(host, {"visible": "0"})
        host.request(sd.LANGUAGE, 2)
        assert host.state()["visible"] == "0"
        gw.show_sheet(s, host)
        lay = d.refresh()
        assert lay["titles"] == [text[200 + t] for t in TABS]
        host.exit()

        # A stored language at start: the audio page gets its window with
        # the sheet, before the frame has read "Language"; showing the sheet
        # brings it and the tabs to the stored language. (The Japanese table
        # keeps the audio page's texts in English, so Chinese shows it.)
        for language in (1, 0):
            s.reg_add(harness.PROGRAM_KEY, "Language", language, kind="REG_DWORD")
            host = sd.Host(s, folder)
            gw.show_sheet(s, host)
            d = gw.Sheet(s, host.layout, host)
            lay = d.refresh()
            assert host.state()["page"] == "0"
            assert lay["titles"] == [text[language * 100 + t] for t in TABS], (language, lay["titles"])
            for index, page in enumerate(PAGES):
                lay = d.tab(index) if index else lay
                for cid, base in LABELS[page].items():
                    want = text[language * 100 + base]
                    assert window_text(lay, cid) == want, (language, page, cid, window_text(lay, cid), want)
            host.exit()

        # The SIP account page, with the SIP bridge as the peer: its tab and
        # labels in each language.
        cfg = folder / "TavelinkCFG.ini"
        cfg.write_bytes(cfg.read_bytes() + BRIDGE_PEER)
        host = sd.Host(s, folder)
        gw.show_sheet(s, host)
        d = gw.Sheet(s, host.layout, host)
        d.refresh()
        for language, tag in LANGUAGES.items():
            host.request(sd.LANGUAGE, language)
            d.refresh()  # the tabs' widths follow their titles
            lay = d.tab(4)
            assert lay["titles"][4] == text[language * 100 + ACCOUNT_TAB], (tag, lay["titles"])
            assert lay["titles"][:4] == [text[language * 100 + t] for t in TABS], (tag, lay["titles"])
            for cid, base in ACCOUNT_LABELS.items():
                want = text[language * 100 + base]
                assert window_text(lay, cid) == want, (tag, "account", cid, window_text(lay, cid), want)
            if shots:
                d.screenshot(pathlib.Path(shots) / f"account-{tag}.png")
        host.exit()


if __name__ == "__main__":
    harness.main(test)
