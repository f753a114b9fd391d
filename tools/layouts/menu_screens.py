#!/usr/bin/env python3
"""Writes the layouts of the settings, credits, more-games and game-services screens and of the
sign-in widget (assets/Gruvel/Screens/{Settings,Credits,Tavrel,GameServices}Screen.json and
GameServicesWidget.json).

Laid out in canvas units of the 1280x720 reference; rows and grids stretch so that the same
layout reads in portrait. Run from the repository root after changing the shapes here.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hub_panel import (BLUE, CARD, CARD_HI, GOLD, GREEN, MUTED, NAVY, ORANGE, PANEL, WHITE,  # noqa: E402
                       image, label, layout_element, node, rect, text)

DIM = "#0b1226"
GREY = "#4a5578"

CREDITS = """Created By
The Vorny Gruvel team

Producers
Maren Holt
Tobiah Venn

Lead Designer
Ilse Korvan

Lead Programmer
Oskar Lindqvist

Lead 3D Artist
Priya Sandoval

Programming
Jonas Brekke
Amara Oduya
Felix Tran

3D Art
Sanne de Wit
Mateo Rocha

Marketing & Social Media
Hana Kobayashi

Animation
Ruairi Doyle

Audio
Lotte Achterberg

2D Art & Concept
Wen Qiao

Music
Benedikt Sauer

Built With
SDL2 (zlib licence)
Bullet Physics (zlib licence)
OpenAL Soft (LGPL 2.1)
FreeType (FreeType licence)
HarfBuzz (MIT licence)
ICU (Unicode licence)
OpenSSL (Apache 2.0)
libcurl (curl licence)
cpp-httplib (MIT licence)
zstd (BSD licence)
libpng (libpng licence)
libjpeg-turbo (IJG and BSD licences)
libvorbis (BSD licence)
stb (public domain)
GLM (MIT licence)
JSON for Modern C++ (MIT licence)
libepoxy (MIT licence)
DejaVu, Droid Sans Fallback, TLWG and Nanum fonts (free font licences)
"""


def from_palette(n, key):
    """A graphic that takes its colour from the menu palette (assets/UIPalettes/Menu.json) and
    follows it when the palette changes; the layout's own colour is the palette's."""
    n["components"].append({"type": "UIPaletteGraphic", "key": "Menu." + key, "paletteID": "Menu", "keyID": key})
    return n


def full(name, components=(), children=(), active=True):
    return node(name, rect(), components, children, active)


def bg():
    return from_palette(full("BG", [image(DIM, raycast=True)]), "Screen")


def smaller_abroad(n, scale):
    """A label whose translations run longer than the English: its size shrinks once by `scale`
    in every other language."""
    n["components"].append({"type": "TranslationFontSize", "scale": scale})
    return n


def title(key, y=-36):
    # Clear of the Back button on both sides, so that it also fits a portrait screen.
    return from_palette(smaller_abroad(
        label("Title", key, "", 64, GOLD, r=rect((0, 1), (1, 1), (0, y), (-300, 96), pivot=(0.5, 1))), 0.8), "Title")


def back_button(r=None):
    return node("Back", r or rect((0, 1), (0, 1), (40, -40), (96, 88), pivot=(0, 1)),
                [image(BLUE), {"type": "Button"}], [
                    node("Icon", rect((0, 0), (1, 1), (0, 0), (-36, -36)),
                         [image(WHITE, "UI/Sprites/IconBack", raycast=False)]),
                ])


def option(name, key, color=None, children=(), label_right=0):
    kids = [smaller_abroad(label("Label", key, "", 28, align=3,
                                 r=rect((0, 0), (1, 1), (-label_right / 2 + 4, 0), (-label_right - 36, -10))), 0.85)]
    kids.extend(children)
    card = node(name, rect(), [image(color or CARD), {"type": "Button"}], kids)
    return card if color else from_palette(card, "Card")


def state(name, key, color, active):
    return node(name, rect((1, 0.5), (1, 0.5), (-56, 0), (84, 48)), [image(color, raycast=False)], [
        label("Text", key, "", 24, r=rect((0, 0), (1, 1), (0, 0), (-8, -6))),
    ], active)


def settings_screen():
    # As many columns as the width holds: four in landscape, two in portrait.
    grid = node("Grid", rect((0, 0.5), (1, 0.5), (0, 0), (-60, 500)), [
        {"type": "GridLayoutGroup", "cellSize": [290, 104], "spacing": [16, 18], "constraint": 0, "childAlignment": 4}], [
        option("Sound", "settings.sound", children=[state("On", "settings.on", GREEN, True),
                                                     state("Off", "settings.off", GREY, False)], label_right=100),
        option("Music", "settings.music", children=[state("On", "settings.on", GREEN, True),
                                                     state("Off", "settings.off", GREY, False)], label_right=100),
        option("Camera", "settings.camera", children=[
            node("Image", rect((1, 0.5), (1, 0.5), (-46, 0), (64, 64)),
                 [image(WHITE, "UI/Sprites/IconChaseCamera", raycast=False)])], label_right=84),
        option("Credits", "settings.credits", CARD_HI),
        option("TavrelButton", "settings.moregames", ORANGE),
        option("Privacy", "settings.privacy", CARD_HI),
        option("ReviewUs", "settings.review", CARD_HI, children=[
            node("Icon", rect((1, 0.5), (1, 0.5), (-42, 0), (48, 48)), [image(GOLD, "UI/Sprites/Star", raycast=False)])],
               label_right=72),
    ])
    debug = node("DebugMenu", rect((1, 1), (1, 1), (-40, -150), (240, 70), pivot=(1, 1)), [], [
        node("Theme", rect(), [image("#7a3fbf"), {"type": "Button"}], [
            node("Text", rect((0, 0), (1, 1), (0, 0), (-16, -10)), [text("", 26)]),
        ]),
    ])
    ads_removed = node("AdsRemoved", rect((0.5, 0), (0.5, 0), (0, 96), (300, 60), pivot=(0.5, 0)),
                       [image("#2f9e5f"), {"type": "Button"}], [
                           label("Label", "settings.adsremoved", "", 26, r=rect((0, 0), (1, 1), (0, 0), (-16, -8))),
                       ], active=False)
    ad_tester = node("AdTester", rect((1, 0), (1, 0), (-20, 20), (110, 110), pivot=(1, 0)),
                     [image("#ffffff08"), {"type": "Button"}])
    version = node("Version", rect((0.5, 0), (0.5, 0), (0, 36), (600, 44), pivot=(0.5, 0)), [], [
        node("Text", rect(), [text("", 24, MUTED, bold=False)]),
    ])
    return full("SettingsScreen", [{"type": "SettingsScreen"}, {"type": "DeviceMargin"}],
                [bg(), title("settings.title"), grid, debug, ads_removed, ad_tester, version, back_button()], active=False)


def credits_screen():
    body = node("GruvelCredits", rect((0, 1), (1, 1), (0, 0), (0, 0), pivot=(0.5, 1)), [
        {"type": "Text", "text": CREDITS, "fontSize": 30, "alignment": 1, "color": WHITE, "raycastTarget": False,
         "lineSpacing": 1.15},
        {"type": "ContentSizeFitter", "verticalFit": 2}])
    scroll = node("Text (1)", rect((0, 0), (1, 1), (0, -60), (-80, -200)), [
        image("#00000001"), {"type": "RectMask"},
        {"type": "TavrelScrollRect", "content": "@Text (1)/GruvelCredits", "viewport": "@Text (1)",
         "horizontal": False, "vertical": True}, {"type": "ScrollToSelected"}], [body])
    return full("CreditsScreen", [{"type": "CreditsScreen"}, {"type": "DeviceMargin"}],
                [bg(), title("credits.title"), scroll, back_button()], active=False)


GAMES = [("ZT", "Trezzle", "#e4572e"), ("XQ", "Mavlock", "#2d7dd2"), ("VG", "Vorny Gruvel", ORANGE),
         ("OB", "Orbleton", "#8a4fff"), ("JG", "Jaspring", "#3fbf6f"), ("QD", "Quindle", "#f2b134")]


def game_row(code, name, color):
    return node(code, rect(size=(0, 120)), [image(CARD), layout_element(h=120), {"type": "Button"}], [
        node("Icon", rect((0, 0.5), (0, 0.5), (70, 0), (96, 96)), [image(color, raycast=False)], [
            node("Letter", rect(), [text(name[0], 56)]),
        ]),
        node("Name", rect((0, 0), (1, 1), (70, 0), (-340, -16)), [text(name, 36, WHITE, 3)]),
        node("Get", rect((1, 0.5), (1, 0.5), (-100, 0), (160, 64)), [image(ORANGE, raycast=False)], [
            label("Label", "moregames.get", "", 28, r=rect((0, 0), (1, 1), (0, 0), (-10, -8))),
        ]),
    ])


def social(name, color, r):
    return node(name, r, [image(color), {"type": "Button"}], [
        node("Label", rect((0, 0), (1, 1), (0, 0), (-12, -8)), [text(name, 26)]),
    ])


def tavrel_screen():
    content = node("Content", rect((0, 1), (1, 1), (0, 0), (0, 0), pivot=(0.5, 1)), [
        {"type": "VerticalLayoutGroup", "spacing": 12, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": False},
        {"type": "ContentSizeFitter", "verticalFit": 2}], [game_row(*g) for g in GAMES])
    viewport = node("Viewport", rect(), [image("#00000001"), {"type": "RectMask"}], [content])
    scroll = node("Scroll View", rect((0, 0), (1, 1), (0, 10), (-80, -300)), [
        {"type": "TavrelScrollRect", "content": "@Landscape/Scroll View/Viewport/Content",
         "viewport": "@Landscape/Scroll View/Viewport", "horizontal": False, "vertical": True}, {"type": "ScrollToSelected"}], [viewport])
    follow = label("Follow", "moregames.follow", "", 28, MUTED, r=rect((0.5, 0), (0.5, 0), (0, 118), (600, 40), pivot=(0.5, 0)))
    socials = [social("Facebook", "#3b5998", rect((0.5, 0), (0.5, 0), (-220, 40), (200, 68), pivot=(0.5, 0))),
               social("Twitter", "#1d9bf0", rect((0.5, 0), (0.5, 0), (0, 40), (200, 68), pivot=(0.5, 0))),
               social("Discord", "#5865f2", rect((0.5, 0), (0.5, 0), (220, 40), (200, 68), pivot=(0.5, 0)))]
    landscape = full("Landscape", [], [title("moregames.title"), scroll, follow, *socials, back_button()])
    return full("TavrelScreen", [{"type": "TavrelScreen"}, {"type": "DeviceMargin"}], [bg(), landscape], active=False)


def body_button(name, key, color, icon=None):
    kids = [label("Label", key, "", 32, r=rect((0, 0), (1, 1), (20 if icon else 0, 0), (-90 if icon else -16, -10)))]
    if icon:
        kids.insert(0, node("Icon", rect((0, 0.5), (0, 0.5), (44, 0), (48, 48)), [image(WHITE, icon, raycast=False)]))
    return node(name, rect(), [image(color), layout_element(h=92), {"type": "Button"}], kids)


def game_services_screen():
    # The four buttons are children of "Body" itself; a layout group there keeps them in a column.
    body = node("Body", rect((0.5, 0.5), (0.5, 0.5), (0, -40), (620, 480)), [
        image(PANEL),
        {"type": "VerticalLayoutGroup", "spacing": 18, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": False, "childAlignment": 4,
         "padding": {"left": 36, "right": 36, "top": 36, "bottom": 36}}], [
        body_button("Achievements", "gameservices.achievements", CARD_HI, "UI/Sprites/Star"),
        body_button("Leaderboards", "gameservices.leaderboards", CARD_HI, "UI/Sprites/IconGhost"),
        body_button("SignOut", "gameservices.signout", "#b8433a"),
        body_button("Back", "common.back", BLUE, "UI/Sprites/IconBack"),
    ])
    return full("GameServicesScreen", [{"type": "GameServicesScreen"}, {"type": "DeviceMargin"}],
                [bg(), title("gameservices.title"), body], active=False)


def game_services_widget():
    def pill(name, key, color, active):
        return node(name, rect(), [image(color), {"type": "Button"}], [
            node("Icon", rect((0, 0.5), (0, 0.5), (34, 0), (40, 40)), [image(WHITE, "UI/Sprites/Star", raycast=False)]),
            label("Label", key, "", 26, r=rect((0, 0), (1, 1), (24, 0), (-72, -8))),
        ], active)
    return node("GameServicesWidget", rect((0, 0), (0, 0), (0, 0), (240, 72), pivot=(0, 0)), [{"type": "GameServicesWidget"}], [
        pill("SignInButton", "gameservices.signin", GREEN, True),
        pill("UserButton", "gameservices.account", BLUE, False),
    ])


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "assets/Gruvel/Screens"
    for name, make in [("SettingsScreen", settings_screen), ("CreditsScreen", credits_screen),
                       ("TavrelScreen", tavrel_screen), ("GameServicesScreen", game_services_screen),
                       ("GameServicesWidget", game_services_widget)]:
        with open(os.path.join(folder, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(make(), f, indent=1)
            f.write("\n")
