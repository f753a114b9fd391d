#!/usr/bin/env python3
"""Writes the store and ad layouts: the offer button (assets/Gruvel/UI/OfferButton.json), the
game-over offers panel (assets/Gruvel/UI/IAPPanel.json), the age gate
(assets/Gruvel/Screens/AgeEntry.json) and the testers' ads overlay
(assets/Gruvel/UI/AdsDebugger.json).

Canvas units of the 1280x720 reference. Run from the repository root after changing the shapes.
"""
import json

NAVY = "#17223d"
PANEL = "#1e2434"
CARD = "#2b3d6b"
ORANGE = "#ff8a00"
GREEN = "#3fbf6f"
GOLD = "#ffd23f"
WHITE = "#ffffff"
MUTED = "#a9b8d8"
GREY = "#737987"
DIM = "#000000b0"


def rect(amin=(0, 0), amax=(1, 1), pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def centre(pos, size, pivot=(0.5, 0.5)):
    return rect((0.5, 0.5), (0.5, 0.5), pos, size, pivot)


def node(name, r, components=(), children=(), active=True):
    n = {"name": name, "rect": r, "components": list(components), "children": list(children)}
    if not active:
        n["active"] = False
    return n


def image(color, sprite=None, raycast=False, sliced=False):
    c = {"type": "Image", "color": color, "raycastTarget": raycast}
    if sprite:
        c["sprite"] = "res:" + sprite
        if sliced:
            c["imageType"] = 1
        else:
            c["preserveAspect"] = True
    return c


def text(value="", size=28, color=WHITE, align=4, bold=True):
    return {"type": "Text", "text": value, "fontSize": size, "alignment": align, "color": color,
            "raycastTarget": False, "resizeTextForBestFit": True, "resizeTextMinSize": 12,
            "resizeTextMaxSize": size, **({"fontStyle": 1} if bold else {})}


def label(name, r, key=None, value="", size=28, color=WHITE, align=4, case=0, shadow=True, bold=True):
    comps = [text(value, size, color, align, bold)]
    if key:
        t = {"type": "TranslationText", "key": key}
        if case:
            t["textCase"] = case
        comps.append(t)
    if shadow:
        comps.append({"type": "Shadow", "effectColor": "#000000aa", "effectDistance": [2, -2]})
    return node(name, r, comps)


def button(name, r, color, key=None, value="", size=30, children=(), active=True):
    kids = [label("Label", rect(pos=(0, 0), size=(-12, -8)), key, value, size)] + list(children)
    return node(name, r, [image(color, "UI/Sprites/PanelRounded", True, True), {"type": "Button"}], kids, active)


def write(path, doc):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=2, ensure_ascii=False)
        f.write("\n")


# ---------------------------------------------------------------- offer button

def offer_button():
    price_children = [
        node("Shine", rect((0, 0.5), (1, 1), (0, -4), (-20, -8)), [image("#ffffff1c", "UI/Sprites/PanelRounded", False, True)]),
        node("Unavailable", rect((0, 0.5), (0, 0.5), (34, 0), (40, 40)), [image("#3b3f49", "UI/Sprites/Circle")],
             [label("Mark", rect(), value="–", size=34, color=WHITE, shadow=False)], active=False),
        label("Price", rect((0, 0), (0.62, 1), (6, 0), (0, 0)), value="25", size=34, align=5),
        node("Coin", rect((0.62, 0.5), (0.62, 0.5), (26, 0), (38, 38)), [image(WHITE, "UI/Sprites/Coin")]),
        node("Video", rect((0, 0.5), (0, 0.5), (34, 0), (40, 40)), [image(WHITE, "UI/Sprites/IconPlay")], active=False),
        node("VideoLabel", rect((0, 0), (1, 1), (28, 0), (-64, -6)),
             [text("Watch a video", 24), {"type": "TranslationText", "key": "gameoverscreen.revive.watch"}], active=False),
    ]
    root = node("OfferButton", centre((0, 0), (300, 230)), [
        image(CARD, "UI/Sprites/PanelRounded", True, True),
        {"type": "Button"},
        {"type": "TweenColor", "from": "#2b3d6b", "to": "#2f7a4f", "duration": 0.45, "playOnAwake": False},
        {"type": "OfferButton", "buttonLabel": "@Title:Text", "rewardLabel": "@Reward:Text",
         "rewardedLabel": "@Rewarded/Text:Text", "pricePanel": "@Price", "button": "@.:Button",
         "priceBackground": "@Price:Image", "enabledColor": ORANGE, "disabledColor": GREY,
         "rewardedScale": "@Rewarded:TweenScale", "rewardedAnims": ["@Check:TweenScale", "@.:TweenColor"]},
    ], [
        label("Title", rect((0, 1), (1, 1), (0, -12), (-24, 44), (0.5, 1)), value="HEAD START", size=30, color=GOLD),
        label("Reward", rect((0, 1), (1, 1), (0, -62), (-24, 56), (0.5, 1)), value="+750 m", size=40),
        node("Check", rect((1, 1), (1, 1), (-18, -18), (52, 52)),
             [image(WHITE, "UI/Sprites/Star"),
              {"type": "TweenScale", "from": [0, 0, 1], "to": [1, 1, 1], "duration": 0.5, "playOnAwake": False,
               "curve": [[0, 0], [0.6, 1.35], [1, 1]]}], active=False),
        node("Price", rect((0, 0), (1, 0), (0, 52), (-28, 76)),
             [image(ORANGE, "UI/Sprites/PanelRounded", False, True)], price_children),
        node("Rewarded", rect((0, 0), (1, 0), (0, 52), (-28, 76)),
             [image(GREEN, "UI/Sprites/PanelRounded", False, True),
              {"type": "TweenScale", "from": [0, 0, 1], "to": [1, 1, 1], "duration": 0.35, "playOnAwake": False,
               "curve": [[0, 0], [0.7, 1.15], [1, 1]]}],
             [label("Text", rect(size=(-16, -8)), value="Got it!", size=32)], active=False),
    ])
    return root


# ---------------------------------------------------------------- offers panel

def collection_tile(name):
    return {"template": "res:Gruvel/Previews/CollectionTile", "name": name, "rect": centre((0, 0), (230, 230))}


def corner_button(name, pos, color, key, icon):
    return node(name, rect((0.5, 0), (0.5, 0), pos, (260, 84)), [], [
        node("Button", rect(), [image(color, "UI/Sprites/PanelRounded", True, True), {"type": "Button"}], [
            node("Loading", rect((0, 0.5), (0, 0.5), (40, 0), (44, 44)),
                 [image(WHITE, "UI/Sprites/Spinner"),
                  {"type": "TweenRotation", "from": [0, 0, 0], "to": [0, 0, -360], "duration": 1.2, "mode": 2,
                   "ignoreTimeScale": True}]),
            node("Image", rect((0, 0.5), (0, 0.5), (40, 0), (48, 48)), [image(WHITE, icon)], active=False),
            node("Label", rect((0, 0), (1, 1), (30, 0), (-76, -8)),
                 [text("", 28), {"type": "TranslationText", "key": key, "textCase": 1}]),
            node("Empty", rect((0, 0), (1, 1), (30, 0), (-76, -8)), [text("–", 30, MUTED)], active=False),
        ]),
    ])


def iap_panel():
    tiles = node("Offers", rect((0.5, 1), (0.5, 1), (0, -96), (560, 300), (0.5, 1)),
                 [{"type": "HorizontalLayoutGroup", "spacing": 60, "childAlignment": 4,
                   "childControlWidth": False, "childControlHeight": False,
                   "childForceExpandWidth": False, "childForceExpandHeight": False}],
                 [collection_tile("VehicleTile"), collection_tile("CostumeTile")])
    return node("IAPPanel", centre((0, 0), (620, 520)), [
        image(PANEL, "UI/Sprites/PanelRounded", True, True),
        {"type": "IAPPanel", "offerRoot": "@Offers", "noAdsButton": "@NoAds/Button:Button",
         "shopButton": "@Shop/Button:Button", "tileDelay": 0.15},
    ], [
        label("Title", rect((0, 1), (1, 1), (0, -18), (-40, 56), (0.5, 1)), "iappanel.title", "Today's deals", 40, GOLD),
        tiles,
        corner_button("NoAds", (-140, 62), ORANGE, "common.removeads", "UI/Sprites/IconPlay"),
        corner_button("Shop", (140, 62), "#2d7dd2", "hub.shop", "UI/Sprites/ShopCoins"),
    ])


# ---------------------------------------------------------------- age gate

def age_gate():
    dialog = node("Dialog", centre((0, 0), (640, 440)), [image(PANEL, "UI/Sprites/PanelRounded", True, True)], [
        node("Header", rect((0, 1), (1, 1), (0, 0), (0, 84), (0.5, 1)),
             [image("#2b3d6b", "UI/Sprites/PanelRounded", False, True)],
             [label("Text", rect(size=(-40, -12)), value="How old are you?", size=40, color=GOLD)]),
        node("Content", rect((0, 0), (1, 1), (0, 10), (-60, -210)), [], [
            label("Text2", rect((0, 1), (1, 1), (0, -6), (0, 64), (0.5, 1)), value="", size=26, color=MUTED, bold=False),
            label("Text", rect((0.5, 0.5), (0.5, 0.5), (0, -20), (160, 70)), value="0", size=60),
            # A key press or a controller's nudge moves it by a year.
            node("Slider", rect((0, 0), (1, 0), (0, 16), (-20, 40)),
                 [{"type": "Slider", "minValue": 0, "maxValue": 99, "wholeNumbers": False, "keyStep": 1,
                   "fillRect": "@Dialog/Content/Slider/Fill Area/Fill:RectTransform",
                   "handleRect": "@Dialog/Content/Slider/Handle Slide Area/Handle:RectTransform"}], [
                node("Background", rect((0, 0.25), (1, 0.75)), [image("#0b0f18", "UI/Sprites/PanelRounded", True, True)]),
                node("Fill Area", rect((0, 0.25), (1, 0.75), (-8, 0), (-24, 0)), [], [
                    node("Fill", rect((0, 0), (0, 1), (0, 0), (16, 0)), [image(ORANGE, "UI/Sprites/PanelRounded", False, True)])]),
                node("Handle Slide Area", rect((0, 0), (1, 1), (0, 0), (-40, 0)), [], [
                    node("Handle", rect((0, 0), (0, 1), (0, 0), (44, 8)), [image(WHITE, "UI/Sprites/Circle", True)])]),
            ]),
        ]),
        node("Options", rect((0.5, 0), (0.5, 0), (0, 62), (300, 84)), [], [
            button("0", rect(), GREEN, value="Done", size=36, children=[]),
        ]),
    ])
    # "Dialog/Options/0/Text" takes the Done text.
    dialog["children"][2]["children"][0]["children"][0]["name"] = "Text"
    return node("AgeEntry", rect(), [
        {"type": "CanvasGroup"},
        # The slider takes the keys and the controller first: Done shows only once an age is chosen.
        {"type": "PopupDialog", "dismissIdx": -2, "firstSelected": "@Dialog/Content/Slider"},
        {"type": "AgeEntry"},
    ], [
        node("ScreenDimmer", rect(), [image(DIM, raycast=True)], active=False),
        {**dialog, "active": False},
    ])


# ---------------------------------------------------------------- ads overlay

def ads_debugger():
    return node("AdsDebugger", rect((0, 1), (0, 1), (16, -16), (520, 300), (0, 1)), [
        image("#000000c8", raycast=False),
        {"type": "AdsDebugger", "buttonPanel": "@Buttons"},
    ], [
        label("Text", rect((0, 0), (1, 1), (0, 40), (-24, -96)), value="", size=20, align=0, shadow=False, bold=False),
        node("Buttons", rect((0, 0), (1, 0), (0, 36), (-24, 60)), [
            {"type": "HorizontalLayoutGroup", "spacing": 12, "childAlignment": 4, "childControlWidth": True,
             "childControlHeight": True, "childForceExpandWidth": True, "childForceExpandHeight": True}], [
            node("Interstitial", rect(), [image(ORANGE, "UI/Sprites/PanelRounded", True, True),
                                         {"type": "Button", "onClick": [{"target": "@.", "type": "AdsDebugger", "call": "TryPlayInterstitial"}]}],
                 [label("Label", rect(size=(-8, -8)), value="Interstitial", size=24)]),
            node("Rewarded", rect(), [image("#2d7dd2", "UI/Sprites/PanelRounded", True, True),
                                     {"type": "Button", "onClick": [{"target": "@.", "type": "AdsDebugger", "call": "TryPlayRewarded"}]}],
                 [label("Label", rect(size=(-8, -8)), value="Rewarded", size=24)]),
        ]),
    ])


if __name__ == "__main__":
    write("assets/Gruvel/UI/OfferButton.json", offer_button())
    write("assets/Gruvel/UI/IAPPanel.json", iap_panel())
    write("assets/Gruvel/Screens/AgeEntry.json", age_gate())
    write("assets/Gruvel/UI/AdsDebugger.json", ads_debugger())
