#!/usr/bin/env python3
"""Writes the real-money store's layouts: the shop screen (assets/Gruvel/Screens/IAPShopScreen.json),
the pack screens (PackScreens.json, each pack's screen a template of its own in PackScreen.json) and the
offer purchase dialog (IAPPurchasePopup.json).

Canvas units of the 1280x720 reference. Run from the repository root after changing the shapes here.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from hub_panel import (BLUE, CARD, CARD_HI, GOLD, GREEN, MUTED, NAVY, ORANGE, PANEL, WHITE, button, image, label, list_button,  # noqa: E402
                       layout_element, node, rect, text, with_component)

PURPLE = "#8a4fff"
# The shop paints its tiles in light colours: the selected one lightens further, its price plate
# staying dark enough for the white price.
LIGHT_CARD_SELECTED = (1.45, 1.4, 1.3)

# The shop's colour groups, in display order: the second dot part of the product ids.
GROUPS = [
    ("coinpack", "#ffc21f", "#5a3a08"),
    ("multipickup", "#a060e8", "#2e1650"),
    ("shield", "#48b8f8", "#10304e"),
    ("armor", "#a0a8b8", "#2a2e38"),
    ("mguns", "#f08a48", "#4a2410"),
    ("rockets", "#f05a5a", "#4a1010"),
]


def hex_color(c):
    return c


def status_line(name="TransactionStatus", r=None, component=False):
    """A status line; with `component` it is the store's status-line component, which stays awake
    and hides by its text and background."""
    parts = [image("#000000d0", raycast=False)] + ([{"type": "TransactionStatus"}] if component else [])
    return node(name, r or rect((0.5, 0), (0.5, 0), (0, 60), (620, 60)), parts, [
        node("Text", rect((0, 0), (1, 1), (0, 0), (-24, -8)), [text("", 26, WHITE), {"type": "Shadow"}]),
    ], active=component)


def colour_groups(main, main_colour, secondary, secondary_colour):
    """The two colour groups the shop paints a tile or a group with: its main colour on the graphics
    `main` lists, its secondary on those of `secondary` (references from the screen's root); until
    the shop paints them they hold the layout's own colours."""
    return [{"type": "ColorGraphicGroup", "color": main_colour, "elements": main},
            {"type": "ColorGraphicGroup", "color": secondary_colour, "elements": secondary}]


def rounded_plate(color, radius=14):
    """A plate with four rounded corners drawn as a shape (no sprite), under a tile's price."""
    return {"type": "UIRoundedRect", "color": color, "raycastTarget": False, "cornerRadii": [radius] * 4,
            "cornerResolution": 6}


def shop_tile(name, size, wide=False):
    w, h = size
    at = "@Scrollview/Viewport/Content/" + name
    kids = [
        node("Icon", rect((0, 0.5), (0, 0.5), (70, 0), (96, 96)) if wide else rect((0.5, 1), (0.5, 1), (0, -70), (96, 96)),
             [image(WHITE, "UI/Sprites/ShopCoins", raycast=False)]),
        # The tiles take their items' light colours: their names are dark, to be read on them.
        node("Text", rect((0, 0), (1, 1), (-35, 0), (-330, -12)) if wide else rect((0, 0), (1, 0), (0, 94), (-16, 52)),
             [text("", 30 if wide else 24, NAVY, 3 if wide else 4)]),
        node("PriceBG", rect((1, 0.5), (1, 0.5), (-100, 0), (170, 62)) if wide else rect((0, 0), (1, 0), (0, 40), (-24, 54)),
             [rounded_plate("#00000066")], [
                 node("Price", rect((0, 0), (1, 1), (0, 0), (-10, -6)), [text("", 28, WHITE), {"type": "Shadow"}]),
             ]),
    ]
    # The price lives under its background; the screen finds it by the tile's path "Price".
    price = kids[2]["children"].pop()
    kids.append(node("Price", kids[2]["rect"], price["components"]))
    return node(name, rect(size=(w, h)), [
        image(CARD_HI), list_button(LIGHT_CARD_SELECTED), layout_element(h=h, w=None if wide else w),
        {"type": "TweenScale", "from": [1, 1, 1], "to": [1.08, 1.08, 1], "duration": 0.25, "mode": 2, "playOnAwake": False},
    ] + colour_groups([at], CARD_HI, [at + "/PriceBG"], "#00000066"), kids, active=False)


def shop_group():
    items = node("Items", rect(), [
        {"type": "GridLayoutGroup", "cellSize": [200, 244], "spacing": [14, 14], "constraint": 0,
         "padding": {"left": 14, "right": 14, "top": 4, "bottom": 14}}], [])
    return node("Group", rect(), [image("#10183080"), {"type": "VerticalLayoutGroup", "spacing": 10,
                                   "childControlWidth": True, "childControlHeight": True,
                                   "childForceExpandWidth": True, "childForceExpandHeight": False}]
                + colour_groups(["@Scrollview/Viewport/Content/Group/Banner"], GOLD,
                                ["@Scrollview/Viewport/Content/Group"], "#10183080"), [
        node("Banner", rect(), [image(GOLD), layout_element(h=52)], [
            node("Text", rect((0, 0), (1, 1), (24, 0), (-48, -6)), [text("", 30, NAVY, 3)]),  # on the group's light colour
        ]),
        items,
    ])


def iap_shop():
    content = node("Content", rect((0, 1), (1, 1), (0, 0), (0, 0), pivot=(0.5, 1)), [
        {"type": "VerticalLayoutGroup", "spacing": 16, "padding": {"left": 12, "right": 12, "top": 12, "bottom": 24},
         "childControlWidth": True, "childControlHeight": True, "childForceExpandWidth": True, "childForceExpandHeight": False},
        {"type": "ContentSizeFitter", "verticalFit": 2}], [
        shop_group(),
        shop_tile("WideItem", (0, 116), wide=True),
        shop_tile("TallItem", (200, 244)),
    ])
    loading = node("Loading", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (420, 140)), [], [
        # A three-quarter ring drawn as a shape, turning while the products load.
        node("Spinner", rect((0.5, 1), (0.5, 1), (0, -40), (64, 64)),
             [{"type": "UICircle", "color": GOLD, "raycastTarget": False, "resolution": 48, "fillAmount": 0.75,
               "shapeFillMode": 1, "borderSize": 0.28},
              {"type": "TweenRotation", "from": [0, 0, 0], "to": [0, 0, -360], "duration": 1.2, "mode": 1}]),
        label("Text", "iap.loading", "", 28, MUTED, r=rect((0, 0), (1, 0), (0, 30), (0, 44)), case=0),
    ])
    viewport = node("Viewport", rect(), [image("#00000001"), {"type": "RectMask"}], [content, loading])
    scroll = node("Scrollview", rect((0, 0), (1, 1), (0, -40), (-60, -180)), [
        {"type": "TavrelScrollRect", "content": "@Scrollview/Viewport/Content",
         "viewport": "@Scrollview/Viewport", "horizontal": False, "vertical": True}, {"type": "ScrollToSelected"}], [viewport])
    header = node("Header", rect((0, 1), (1, 1), (0, -50), (-40, 90)), [], [
        # The title drops into place from above each time the shop opens.
        with_component(label("Title", "iapshop.title", "", 52, GOLD, r=rect((0, 0), (1, 1), (0, 0), (-420, 0))),
                       {"type": "TweenUIPivot", "fromPivot": [0.5, -0.6], "toPivot": [0.5, 0.5], "duration": 0.35,
                        "ignoreTimeScale": True, "curve": [[0, 0], [0.6, 0.92], [1, 1]]}),
        # Where the overlay's coin counter shows while the list covers its corner.
        node("Coins", rect((1, 0.5), (1, 0.5), (-110, 0), (190, 64))),
    ])
    groups = [{"ID": g, "mainColor": m, "secondaryColor": s} for g, m, s in GROUPS]
    return node("IAPShopScreen", rect(), [
        {"type": "DeviceMargin"}, {"type": "IAPShopScreen", "IAPGroupDataset": groups}, {"type": "CanvasGroup"}], [
        node("Background", rect(), [image(NAVY + "f2")]),
        header,
        button("Back", BLUE, rect((0, 1), (0, 1), (110, -50), (180, 64)), "common.back", size=26, icon="UI/Sprites/IconBack"),
        scroll,
        status_line(component=True),
    ], active=False)


def pack_tile():
    icons = node("Icons", rect(), [], [
        node(n, rect(), [image(WHITE, s, raycast=False)], active=False) for n, s in [
            ("Missiles", "UI/Sprites/RewardMissiles"), ("Shield", "UI/Sprites/RewardShield"), ("Armor", "UI/Sprites/RewardArmor"),
            ("LMG", "UI/Sprites/RewardMachineGun"), ("Hourglass", "UI/Sprites/RewardTimeSlow"),
            ("HeadStart", "UI/Sprites/RewardHeadStart"), ("Money", "UI/Sprites/RewardCoinDoubler"),
            ("HamsterBall", "UI/Sprites/RewardHamsterBall"), ("LowGravity", "UI/Sprites/RewardLowGravity"),
            ("RocketPack", "UI/Sprites/RewardJetpack"), ("BombBoost", "UI/Sprites/RewardBombBoost")]])
    return node("Item", rect(size=(230, 320)), [
        image(CARD_HI), list_button(LIGHT_CARD_SELECTED),
        {"type": "PackScreenItem", "itemTypes": ["UI/Sprites/Items/Vehicle", "UI/Sprites/Items/CostumeMale", "UI/Sprites/ShopPack"]}], [
        node("ItemRender", rect((0.5, 1), (0.5, 1), (0, -120), (190, 190)), [image(WHITE, "UI/Sprites/Items/Vehicle", raycast=False)]),
        node("Icon", rect((0, 1), (0, 1), (30, -30), (44, 44)), [image(WHITE, "UI/Sprites/Items/Vehicle", raycast=False)]),
        node("Name", rect((0, 0), (1, 0), (0, 62), (-16, 44)), [text("", 26, WHITE), {"type": "Shadow"}]),
        node("SpecialAbility", rect((1, 1), (1, 1), (-32, -30), (48, 48)), [image("#00000080", raycast=False)], [icons], active=False),
        node("BonusCoins", rect((0, 0), (1, 0), (0, 24), (-40, 34)), [image("#00000060", raycast=False)], [
            node("Text", rect(), [text("+0", 22, GOLD)]),
        ], active=False),
    ])


def pack_screen():
    """One pack's screen, a template of its own: the customization scene places it too."""
    content = node("Content", rect((0, 1), (0, 1), (0, 0), (0, 0), pivot=(0, 1)), [
        {"type": "GridLayoutGroup", "cellSize": [230, 320], "spacing": [16, 16], "constraint": 2, "constraintCount": 1,
         "padding": {"left": 8, "right": 8, "top": 8, "bottom": 8}},
        {"type": "ContentSizeFitter", "horizontalFit": 2, "verticalFit": 2}], [pack_tile()])
    viewport = node("Viewport", rect(), [image("#00000001"), {"type": "RectMask"}], [content])
    scroll = node("Items", rect((0, 0), (1, 1), (0, 10), (-60, -300)), [
        {"type": "TavrelScrollRect", "content": "@Items/Viewport/Content",
         "viewport": "@Items/Viewport", "horizontal": True, "vertical": False}, {"type": "ScrollToSelected"}], [viewport])
    buy = node("Buy", rect((1, 0), (1, 0), (-170, 70), (280, 84)), [image(GREEN), {"type": "Button"}], [
        node("BG", rect(), [], [node("Text", rect((0, 0), (1, 1), (0, 0), (-16, -8)), [text("", 40, WHITE), {"type": "Shadow"}])]),
    ], active=False)
    screen = node("PackScreen", rect(), [{"type": "PackScreen"}, {"type": "CanvasGroup"}], [
        node("BG", rect(), [image(NAVY + "f5")]),
        node("Header", rect((0, 1), (1, 1), (110, -56), (-260, 96)), [image(PURPLE)], [
            node("Text", rect((0, 0), (1, 1), (0, 0), (-30, -10)), [text("", 46, WHITE), {"type": "Shadow"}]),
        ]),
        button("Back", BLUE, rect((0, 1), (0, 1), (110, -56), (180, 64)), "common.back", size=26, icon="UI/Sprites/IconBack"),
        scroll,
        node("Savings", rect((1, 0), (1, 0), (-470, 70), (300, 70)), [text("", 34, GOLD, 5), {"type": "Shadow"}], active=False),
        buy,
        status_line("TransactionStatus", rect((0.5, 0), (0.5, 0), (0, 70), (640, 70))),
    ], active=False)
    return screen


def pack_screens():
    return node("Packs", rect(), [{"type": "DeviceMargin"}], [
        node("AllPacksScreen", rect(), [{"type": "AllPacksScreen"}]),
        {"template": "res:Gruvel/Screens/PackScreen", "name": "PackScreen", "active": False},
    ])


def purchase_dialog():
    buttons = node("Buttons", rect((0, 0), (1, 0), (0, 96), (-60, 84), pivot=(0.5, 0)), [
        {"type": "HorizontalLayoutGroup", "spacing": 20, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": True}], [
        button("Back", BLUE, rect(), "common.back", size=28, icon="UI/Sprites/IconBack"),
        node("Coin", rect(), [image(ORANGE), {"type": "Button"}], [
            node("Coin", rect((0, 0.5), (0, 0.5), (34, 0), (40, 40)), [image(WHITE, "UI/Sprites/Coin", raycast=False)]),
            node("Text", rect((0, 0), (1, 1), (20, 0), (-60, -8)), [text("", 34, WHITE), {"type": "Shadow"}]),
        ], active=False),
        node("Cash", rect(), [image(GREEN), {"type": "Button"}], [
            node("Text", rect((0, 0), (1, 1), (0, 0), (-16, -8)), [text("...", 36, WHITE), {"type": "Shadow"}]),
        ]),
    ])
    panel = node("Panel", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (760, 470)), [
        image(PANEL), {"type": "TweenScale", "from": [0.6, 0.6, 1], "to": [1, 1, 1], "duration": 0.2, "playOnAwake": False}], [
        node("Banner", rect((0, 1), (1, 1), (0, -44), (0, 88)), [image(PURPLE)], [
            node("Title", rect((0, 0), (1, 1), (0, 0), (-40, -10)), [text("", 44, WHITE), {"type": "Shadow"}]),
        ]),
        node("Icon", rect((0.5, 0.5), (0.5, 0.5), (0, 70), (120, 120)), [image(WHITE, "UI/Sprites/ShopNoAds", raycast=False)]),
        node("Description", rect((0, 0.5), (1, 0.5), (0, -20), (-80, 60)), [text("", 28, MUTED, bold=False)]),
        buttons,
        status_line("Status", rect((0.5, 0), (0.5, 0), (0, 46), (600, 52))),
    ])
    # The title sits in the banner; the dialog finds it as "Panel/Title".
    title = panel["children"][0]["children"].pop()
    panel["children"][0]["children"] = []
    panel["children"].insert(1, node("Title", rect((0, 1), (1, 1), (0, -44), (-40, 78)), title["components"]))
    return node("IAPPurchasePopup", rect(), [{"type": "PurchaseDialog"}, {"type": "CanvasGroup"}], [
        node("Dimmer", rect(), [image("#000000b8")]), panel], active=False)


def write(path, tree):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(tree, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("assets/Gruvel/Screens/IAPShopScreen.json", iap_shop())
    write("assets/Gruvel/Screens/PackScreen.json", pack_screen())
    write("assets/Gruvel/Screens/PackScreens.json", pack_screens())
    write("assets/Gruvel/Screens/IAPPurchasePopup.json", purchase_dialog())
