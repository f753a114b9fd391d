#!/usr/bin/env python3
"""Writes the layouts of the home screen and of the first launch's driver choice
(assets/Gruvel/Screens/HomeScreen.json and IdentitySelectionScreen.json).

Laid out in canvas units of the 1280x720 reference; the button row and the drawer stretch so the
same layout reads in portrait. Run from the repository root after changing the shapes here.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hub_panel import (BLUE, CARD, CARD_HI, GOLD, GREEN, MUTED, NAVY, ORANGE, PANEL, WHITE,  # noqa: E402
                       image, label, layout_element, node, rect, text)

DIM = "#0b1226b0"
PURPLE = "#7a3fbf"
TEAL = "#1f9e8f"


def full(name, components=(), children=(), active=True):
    return node(name, rect(), components, children, active)


MARGINS = {"type": "DeviceMarginElement", "listener": {"constraints": 15}}


def tile(name, key, color, icon):
    """A square menu button: an icon over its name."""
    return node(name, rect(), [image(color), layout_element(w=190, h=170, fw=1), {"type": "Button"}], [
        node("Icon", rect((0.5, 1), (0.5, 1), (0, -22), (80, 80), pivot=(0.5, 1)), [image(WHITE, icon, raycast=False)]),
        label("Label", key, "", 28, r=rect((0, 0), (1, 0), (0, 16), (-16, 44), pivot=(0.5, 0))),
    ])


def profile_card():
    return node("Profile", rect((0, 1), (1, 1), (0, 0), (0, 150), pivot=(0.5, 1)),
                [image(CARD_HI), layout_element(h=150)], [
        node("Icon", rect((0, 0.5), (0, 0.5), (70, 0), (104, 104)), [image(WHITE, "UI/Sprites/Rank0", raycast=False)]),
        label("Name", "home.profile.name", "", 32, GOLD, align=3, r=rect((0, 0.5), (1, 1), (70, 0), (-160, -10))),
        node("Description", rect((0, 0), (1, 0.5), (70, 0), (-160, -10)), [], [
            node("Value", rect(), [text("", 24, MUTED, 0, bold=False),
                                   {"type": "TranslationText", "key": "home.profile.desc", "textCase": 0}]),
        ]),
        node("Upgrade", rect((1, 0), (1, 0), (-16, 16), (150, 56), pivot=(1, 0)), [image(GREEN), {"type": "Button"}], [
            label("Label", "home.profile.upgrade", "", 24, r=rect((0, 0), (1, 1), (0, 0), (-10, -8))),
        ], active=False),
    ])


def notification_area():
    """The drawer: the profile card over the tray's list, on a panel down the left side."""
    tray = node("Notifications", rect((0, 0), (1, 1), (0, -88), (0, -176)), [], [
        label("Empty", "home.notifications.none", "", 26, MUTED, r=rect((0, 1), (1, 1), (0, -20), (-20, 60), pivot=(0.5, 1))),
    ])
    container = node("Container", rect((0, 0), (1, 1), (0, 0), (-32, -32)), [], [
        profile_card(),
        tray,
    ])
    return node("NotificationArea", rect((0, 0), (0, 1), (24, 0), (520, -48), pivot=(0, 0.5)),
                [image(PANEL)], [
        label("Title", "home.notifications", "", 34, WHITE, r=rect((0, 1), (1, 1), (0, -168), (-40, 56), pivot=(0.5, 1))),
        container,
    ], active=False)


def home_screen():
    title = label("Title", None, "VORNY GRUVEL", 84, GOLD,
                  r=rect((0, 1), (1, 1), (0, -40), (-80, 120), pivot=(0.5, 1)))
    tagline = label("Tagline", "startscreen.tagline", "", 30, WHITE,
                    r=rect((0, 1), (1, 1), (0, -160), (-80, 48), pivot=(0.5, 1)), case=0)
    play = node("Play", rect((0.5, 0.5), (0.5, 0.5), (0, 40), (420, 120)), [image(ORANGE), {"type": "Button"}], [
        label("Label", "startscreen.play", "", 60, r=rect((0, 0), (1, 1), (0, 0), (-20, -12))),
    ])
    # Four tiles in a row, each as wide as the width allows.
    buttons = node("Buttons", rect((0, 0), (1, 0), (0, 44), (-80, 170), pivot=(0.5, 0)), [
        {"type": "HorizontalLayoutGroup", "spacing": 20, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": True, "childAlignment": 4}], [
        tile("Garage", "home.garage", BLUE, "UI/Sprites/IconGarage"),
        tile("Missions", "common.missions", PURPLE, "UI/Sprites/IconMissions"),
        tile("IAPShopButton", "home.shop", GREEN, "UI/Sprites/IconShop"),
        tile("SettingsButton", "settings.title", CARD_HI, "UI/Sprites/IconSettings"),
    ])
    bell = node("Notifications", rect((1, 1), (1, 1), (-32, -32), (88, 88), pivot=(1, 1)),
                [image(TEAL), {"type": "Button"}], [
        node("Image", rect(), [], [
            node("Icon", rect((0, 0), (1, 1), (0, 0), (-30, -30)), [image(WHITE, "UI/Sprites/IconBell", raycast=False)]),
            node("Counter", rect((1, 1), (1, 1), (4, 4), (40, 40), pivot=(1, 1)),
                 [image("#e4572e", "UI/Sprites/Circle", raycast=False)], [
                node("text", rect(), [text("0", 24)]),
            ]),
        ]),
    ], active=False)
    widget = {"template": "res:Gruvel/Screens/GameServicesWidget", "name": "GameServicesWidget",
              "rect": rect((0, 1), (0, 1), (32, -32), (240, 72), pivot=(0, 1))}
    main = node("Main", rect(), [MARGINS], [title, tagline, play, buttons, bell, widget, notification_area()])
    # Shown with the drawer, over the menu to the drawer's right: a tap there closes it.
    dimmer = node("ScreenDimmer", rect((0, 0), (1, 1), (282, 0), (-564, 0)),
                  [image("#00000080"), {"type": "Button", "transition": 0}], active=False)
    status = node("TransactionStatus", rect((0.5, 0), (0.5, 0), (0, 230), (640, 64), pivot=(0.5, 0)),
                  [image("#101a33e6")], [
        node("Text", rect((0, 0), (1, 1), (0, 0), (-24, -8)), [text("", 28)]),
    ], active=False)
    lock = node("UpdateLock", rect(), [image("#0b1226f0"), {"type": "Button"}], [
        node("Dialog", rect((0.5, 0.5), (0.5, 0.5), (0, 20), (720, 360)), [image(PANEL)], [
            label("Title", "startscreen.updatelock.title", "", 48, GOLD,
                  r=rect((0, 1), (1, 1), (0, -30), (-60, 70), pivot=(0.5, 1))),
            label("Message", "startscreen.updatelock.desc", "", 28, WHITE,
                  r=rect((0, 0), (1, 1), (0, 10), (-80, -190)), case=0),
            node("Store", rect((0.5, 0), (0.5, 0), (0, 30), (320, 84), pivot=(0.5, 0)), [image(ORANGE)], [
                label("Label", "startscreen.updatelock.button", "", 36, r=rect((0, 0), (1, 1), (0, 0), (-16, -8))),
            ]),
        ]),
        node("version", rect((0.5, 0), (0.5, 0), (0, 30), (600, 40), pivot=(0.5, 0)), [text("", 24, MUTED, bold=False)]),
    ], active=False)
    bg = full("BG", [image(DIM, raycast=False)])
    # The dimmer and the status line sit over the menu; the update lock over everything.
    return full("HomeScreen", [{"type": "HomeScreen"}, {"type": "DeviceMargin"}],
                [bg, main, dimmer, status, lock], active=False)


def driver_card(name, driver, sprite, color):
    return node(name, rect(), [image(color), layout_element(w=280, h=420, fw=1), {"type": "Button"}], [
        node("Portrait", rect((0.5, 1), (0.5, 1), (0, -30), (220, 220), pivot=(0.5, 1)),
             [image(WHITE, sprite, raycast=False)]),
        label("Name", None, driver, 52, WHITE, r=rect((0, 0), (1, 0), (0, 96), (-20, 70), pivot=(0.5, 0))),
        node("Pick", rect((0.5, 0), (0.5, 0), (0, 24), (200, 64), pivot=(0.5, 0)), [image(ORANGE, raycast=False)], [
            label("Label", "identity.pick", "", 30, r=rect((0, 0), (1, 1), (0, 0), (-12, -8))),
        ]),
    ])


def identity_screen():
    # As wide as the screen allows, at most the landscape width: two cards side by side in portrait too.
    cards = node("Drivers", rect((0.5, 0.5), (0.5, 0.5), (0, -40), (720, 420)), [
        {"type": "HorizontalLayoutGroup", "spacing": 40, "padding": {"left": 20, "right": 20, "top": 0, "bottom": 0}, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": True, "childAlignment": 4}], [
        driver_card("Orvik", "Orvik", "UI/Sprites/Items/CostumeMale", BLUE),
        driver_card("Mirela", "Mirela", "UI/Sprites/Items/CostumeFemale", PURPLE),
    ])
    panel = node("Panel", rect(), [image("#0b1226e6")], [
        node("Content", rect(), [MARGINS], [
            label("Title", "identity.title", "", 64, GOLD, r=rect((0, 1), (1, 1), (0, -36), (-80, 96), pivot=(0.5, 1))),
            label("Hint", "identity.hint", "", 28, MUTED, r=rect((0, 0), (1, 0), (0, 36), (-80, 44), pivot=(0.5, 0)), case=0),
            cards,
        ]),
    ], active=False)
    return full("IdentitySelectionScreen", [{
        "type": "IdentitySelectionScreen", "m_active": "@Panel",
        "m_orvikButton": "@Panel/Content/Drivers/Orvik:Button",
        "m_mirelaButton": "@Panel/Content/Drivers/Mirela:Button"}, {"type": "DeviceMargin"}], [panel])


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "assets/Gruvel/Screens"
    for name, make in [("HomeScreen", home_screen), ("IdentitySelectionScreen", identity_screen)]:
        with open(os.path.join(folder, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(make(), f, indent=1)
            f.write("\n")
