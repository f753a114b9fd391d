#!/usr/bin/env python3
"""Writes the after-run hub panel's layout (assets/Gruvel/Screens/HubPanel.json).

The hub is laid out in canvas units of the 1280x720 reference; HubPanel re-anchors its two
halves for portrait screens. Run from the repository root after changing the shapes here.
"""
import json
import sys

NAVY = "#17223d"
PANEL = "#1f2d52f2"
CARD = "#2b3d6b"
CARD_HI = "#35508a"
ORANGE = "#ff8a00"
BLUE = "#2d7dd2"
GOLD = "#ffd23f"
WHITE = "#ffffff"
MUTED = "#a9b8d8"
GREEN = "#3fbf6f"


def rect(amin=(0, 0), amax=(1, 1), pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def node(name, r, components=(), children=(), active=True):
    n = {"name": name, "rect": r, "components": list(components), "children": list(children)}
    if not active:
        n["active"] = False
    return n


def image(color, sprite=None, raycast=True, **extra):
    c = {"type": "Image", "color": color}
    if sprite:
        c["sprite"] = "res:" + sprite
        c["preserveAspect"] = "imageType" not in extra
    if not raycast:
        c["raycastTarget"] = False
    c.update(extra)
    return c


def text(value="", size=28, color=WHITE, align=4, bold=True, best_fit=True):
    c = {"type": "Text", "text": value, "fontSize": size, "alignment": align, "color": color, "raycastTarget": False}
    if best_fit:
        c.update({"resizeTextForBestFit": True, "resizeTextMinSize": 12, "resizeTextMaxSize": size})
    if bold:
        c["fontStyle"] = 1
    return c


def label(name, key=None, value="", size=28, color=WHITE, align=4, r=None, case=1, shadow=True):
    comps = [text(value, size, color, align)]
    if key:
        comps.append({"type": "TranslationText", "key": key, "textCase": case})
    if shadow:
        comps.append({"type": "Shadow"})
    return node(name, r or rect(), comps)


def button(name, color, r, key=None, value="", size=26, icon=None, children=(), nowrap=False):
    kids = []
    if icon:
        kids.append(node("Icon", rect((0, 0.5), (0, 0.5), (30, 0), (40, 40)), [image(WHITE, icon, raycast=False)]))
        kids.append(label("Label", key, value, size, r=rect((0, 0), (1, 1), (22, 0), (-60, -8))))
    else:
        kids.append(label("Label", key, value, size, r=rect((0, 0), (1, 1), (0, 0), (-12, -8))))
    if nowrap:
        # One line: the best fit shrinks a long word to the button instead of splitting it.
        kids[-1]["components"][0]["horizontalOverflow"] = 1
    kids.extend(children)
    return node(name, r, [image(color), {"type": "Button"}], kids)


def list_button_of(b):
    """A plain button made one the controller walks (its selection tinted as in the lists)."""
    b["components"][1] = list_button()
    return b


def list_button(selected=(1.9, 1.8, 1.5)):
    """The button of a list item the controller walks: its state tint reaches the whole item (card,
    icon, texts), and the selected item shows clearly brighter than the rest (a dark card takes a
    strong warm tint; light cards need less)."""
    return {"type": "CascadeTintButton", "colors": {
        "normalColor": [1, 1, 1, 1], "highlightedColor": [1.2, 1.2, 1.2, 1], "pressedColor": [0.8, 0.8, 0.8, 1],
        "selectedColor": list(selected) + [1], "disabledColor": [0.78, 0.78, 0.78, 0.5], "fadeDuration": 0.1}}


def with_component(n, component):
    n["components"].append(component)
    return n


def grow(duration=0.35, overshoot=1.1):
    """The hub's entry tween: scaled up from nothing with a small overshoot when the hub opens."""
    return {"type": "TweenScale", "from": [0, 0, 1], "to": [1, 1, 1], "duration": duration, "playOnAwake": False,
            "resetOnDisable": False, "curve": [[0, 0], [0.7, overshoot], [1, 1]]}


def grown(n, duration=0.35, overshoot=1.1):
    n["components"].append(grow(duration, overshoot))
    return n


def layout_element(h=None, w=None, fw=None, fh=None):
    c = {"type": "LayoutElement"}
    if h is not None:
        c["preferredHeight"] = h
        c["minHeight"] = h
    if w is not None:
        c["preferredWidth"] = w
        c["minWidth"] = w
    if fw is not None:
        c["flexibleWidth"] = fw
    if fh is not None:
        c["flexibleHeight"] = fh
    return c


def mission_item():
    return node("Item", rect(size=(0, 96)), [image(CARD), layout_element(h=96), {"type": "MissionStub"}], [
        node("Icon", rect((0, 0.5), (0, 0.5), (52, 0), (68, 68)), [image(WHITE, "UI/Sprites/Star", raycast=False)]),
        # The texts run from beside the icon (100 in) to short of the tier stars (240 from the right).
        node("Text", rect((0, 0), (1, 1), (-70, 0), (-340, -12)), [], [
            node("Description", rect((0, 0.42), (1, 1), (0, 0), (0, 0)),
                 [text("", 26, WHITE, 3)]),
            node("Progress", rect((0, 0), (1, 0.42), (0, 0), (0, 0)), [text("", 22, GOLD, 3)]),
        ]),
        node("Stars", rect((1, 0.5), (1, 0.5), (-200, 0), (70, 32)), [image(GOLD, "UI/Sprites/Star", raycast=False)]),
        node("Reward", rect((1, 0.5), (1, 0.5), (-110, 0), (90, 70)), [
            {"type": "VerticalLayoutGroup", "spacing": 0, "childControlWidth": True, "childControlHeight": True,
             "childForceExpandWidth": True, "childForceExpandHeight": True}], [
            node("Text", rect(), [text("+0", 24, GOLD, 5)]),
        ]),
        node("SkipButton", rect((1, 0.5), (1, 0.5), (-30, 0), (44, 44)), [image(BLUE), {"type": "Button"}], [
            node("Icon", rect((0, 0), (1, 1), (0, 0), (-12, -12)), [image(WHITE, "UI/Sprites/IconPlay", raycast=False)]),
        ]),
    ], active=False)


def stats_body():
    row = node("Item", rect(size=(0, 46)), [image(CARD), layout_element(h=46)], [
        node("NameText", rect((0, 0), (0.7, 1), (12, 0), (-12, 0)), [text("", 22, MUTED, 3, bold=False)]),
        node("ValueText", rect((0.7, 0), (1, 1), (-12, 0), (-12, 0)), [text("", 24, WHITE, 5)]),
    ], active=False)
    content = node("Content", rect((0, 1), (1, 1), (0, 0), (0, 0), pivot=(0.5, 1)), [
        {"type": "VerticalLayoutGroup", "spacing": 6, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": False},
        {"type": "ContentSizeFitter", "verticalFit": 2}], [row])
    viewport = node("Viewport", rect(), [image("#00000001"), {"type": "RectMask"}], [content])
    return node("Stats", rect(), [{"type": "TavrelScrollRect", "content": "@Left/Body/Stats/Viewport/Content",
                                   "viewport": "@Left/Body/Stats/Viewport", "horizontal": False, "vertical": True},
                                  {"type": "ScrollToSelected"}],
                [viewport], active=False)


def prize_card(name, title_key, sprite, children=()):
    return node(name, rect(), [image(CARD_HI)], [
        node("Icon", rect((0.5, 0.62), (0.5, 0.62), (0, 0), (96, 96)), [image(WHITE, sprite, raycast=False)]),
        label("Title", title_key, "", 24, r=rect((0, 0.84), (1, 1), (0, -4), (-16, 0))),
        *children,
    ])


def prizes_body():
    free_coins = prize_card("FreeCoins", "hub.freecoins", "UI/Sprites/Coin", [
        node("Text", rect((0, 0.25), (1, 0.4), (0, 0), (-16, 0)), [text("+500", 30, GOLD), {"type": "Shadow"}]),
        button("Button", GREEN, rect((0.1, 0.04), (0.9, 0.22)), "hub.watch", size=22, icon="UI/Sprites/IconPlay"),
    ])
    free_revive = prize_card("FreeRevive", "hub.freerevive", "UI/Sprites/RewardRevive", [
        label("Text", "hub.freerevive.desc", "", 20, MUTED, r=rect((0, 0.25), (1, 0.4), (0, 0), (-16, 0)), case=0),
        button("Button", GREEN, rect((0.1, 0.04), (0.9, 0.22)), "hub.watch", size=22, icon="UI/Sprites/IconPlay"),
    ])
    grid = node("Grid", rect((0, 0), (0.62, 1), (0, 0), (-10, 0)), [
        {"type": "HorizontalLayoutGroup", "spacing": 12, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": True}], [free_coins, free_revive])
    # The crate card sells a crate for coins (PickCrateStub), or for a rewarded video while one is
    # ready; short of coins, the coin button leads to the real-money shop.
    pick_crate = {"type": "PickCrateStub", "coinBtn": "@Left/Body/Prizes/FreeCrate/ButtonCoins:Button",
                  "adBtn": "@Left/Body/Prizes/FreeCrate/ButtonAd:Button",
                  "coinCostTxt": "@Left/Body/Prizes/FreeCrate/ButtonCoins/Text:Text"}
    crate = node("FreeCrate", rect((0.62, 0), (1, 1), (5, 0), (-10, 0)), [image(CARD_HI), pick_crate], [
        label("Title", "hub.prizecrate", "", 24, r=rect((0, 0.84), (1, 1), (0, -4), (-16, 0))),
        node("Icon", rect((0.5, 0.6), (0.5, 0.6), (0, 0), (110, 110)), [image(WHITE, "UI/Sprites/RewardCrate", raycast=False)]),
        button("ButtonAd", GREEN, rect((0.1, 0.24), (0.9, 0.39)), "hub.watch", size=22, icon="UI/Sprites/IconPlay"),
        node("ButtonCoins", rect((0.1, 0.04), (0.9, 0.21)), [image(ORANGE), {"type": "Button"},
                                                               {"type": "TweenScale", "from": [1, 1, 1], "to": [1.08, 1.08, 1],
                                                                "duration": 0.6, "mode": 3, "playOnAwake": True}], [
            node("Coin", rect((0, 0.5), (0, 0.5), (26, 0), (34, 34)), [image(WHITE, "UI/Sprites/Coin", raycast=False)]),
            node("Text", rect((0, 0), (1, 1), (16, 0), (-50, -6)), [text("", 26, WHITE)]),
        ]),
    ])
    return node("Prizes", rect(), [], [grid, crate], active=False)


def missions_body():
    note = node("NewMissions", rect(size=(0, 110)), [image(CARD), layout_element(h=110)], [
        label("Text", "common.missions.timetillnew", "", 26, MUTED, r=rect((0, 0.5), (1, 1), (0, 0), (-20, 0)), case=0),
        node("Timer", rect((0, 0), (1, 0.5), (0, 0), (-20, 0)), [text("00:00:00", 36, GOLD), {"type": "Shadow"}]),
    ], active=False)
    return node("Missions", rect(), [
        {"type": "VerticalLayoutGroup", "spacing": 10, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": False}], [note, mission_item()])


def upgrade_button():
    """Upgrade, with the badge that counts the power-ups the player holds (UpgradeButton hides it at 0)."""
    badge = node("New", rect((1, 1), (1, 1), (-6, -6), (38, 38)), [image("#e53935", "UI/Sprites/Circle", raycast=False)], [
        node("Text", rect((0, 0), (1, 1), (0, 0), (-6, -6)), [text("", 22, WHITE)]),
    ], active=False)
    b = grown(button("Upgrade", ORANGE, rect(), "hub.upgrade", size=24, children=[badge]), 0.3, 1.15)
    b["components"].append({"type": "UpgradeButton"})
    return b


def collection_button():
    """Opens the collection book that lies over the hub (the book's own corner button closes it)."""
    b = button("Collection", "#8a4fff", rect(), "collectionscreen.title", size=24, nowrap=True)
    b["components"][1]["onClick"] = [{"target": "@CollectionBook", "type": "CollectionScreen", "call": "Grow"}]
    return b


def collection_book():
    """The collection book, closed until the Collection button opens it; drawn over both halves."""
    return {"template": "res:Gruvel/Previews/CollectionBook", "name": "CollectionBook", "active": False}


def left():
    tabs = node("Buttons", rect((0, 1), (1, 1), (0, -112), (-24, 58), pivot=(0.5, 1)), [
        {"type": "HorizontalLayoutGroup", "spacing": 10, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": True}], [
        grown(button("Missions", BLUE, rect(), "common.missions", size=24), 0.3, 1.15),
        grown(button("Stats", BLUE, rect(), "common.stats", size=24), 0.3, 1.15),
        node("Leaderboard", rect(), [image(BLUE), {"type": "Button"}], [
            node("Image", rect(), [image(WHITE, "UI/Sprites/Star", raycast=False)]),
            node("SignedIn", rect(), [image(WHITE, "UI/Sprites/Star", raycast=False)], active=False),
            node("SignIn", rect(), [image(WHITE, "UI/Sprites/Ring", raycast=False)], active=False),
        ]),
        upgrade_button(),
        collection_button(),
    ])
    # The title leaves the header's right end to the coin counter, which the overlay lends the hub
    # while it covers the counter's own corner.
    header = node("Header", rect((0, 1), (1, 1), (0, 0), (0, 100), pivot=(0.5, 1)), [], [
        node("Title", rect((0, 0), (1, 1), (-100, 0), (-230, -24)),
             [text("", 50, GOLD), {"type": "Shadow"}]),
        node("Coins", rect((1, 0.5), (1, 0.5), (-110, 0), (190, 64))),
    ])
    body = node("Body", rect((0, 0), (1, 1), (0, -90), (-24, -204)), [], [missions_body(), stats_body(), prizes_body()])
    return node("Left", rect((0.015, 0.03), (0.635, 0.97)), [image(PANEL), grow(0.4, 1.04)], [header, tabs, body])


# The vehicles the hub's offer card sells for real money, with the card's object name.
OFFERS = [("car.sports", "OfferSports"), ("car.bike", "OfferBike"), ("car.pickup", "OfferPickup")]


def offer_card(name):
    """One offer: a tap anywhere on it opens the purchase dialog. OfferStub fills "Play/Text" with the
    offer's title and "Play/Icon" with the vehicle's picture when the icon renderer is there."""
    # The card calls for a tap: its round Go button breathes, and its tag glows gold to orange.
    breathe = {"type": "TweenSizeDelta", "from": [56, 56], "to": [64, 64], "duration": 0.8, "mode": 3,
               "ignoreTimeScale": True, "curve": [[0, 0], [0.5, 0.5], [1, 1]]}
    glow = {"type": "TweenGradient", "duration": 2.4, "mode": 2, "ignoreTimeScale": True, "gradient": {"keys": [
        {"time": 0, "color": GOLD}, {"time": 0.5, "color": "#ffa23a"}, {"time": 1, "color": GOLD}]}}
    go = node("Go", rect((1, 0.5), (1, 0.5), (-40, 0), (56, 56)), [image(ORANGE, "UI/Sprites/Circle", raycast=False), breathe], [
        node("Icon", rect((0, 0), (1, 1), (3, 0), (-22, -22)), [image(WHITE, "UI/Sprites/IconPlay", raycast=False)])])
    return node(name, rect(), [], [
        node("Play", rect(), [image(CARD_HI),
                              {"type": "Button"}], [
            node("Icon", rect((0, 0.5), (0, 0.5), (58, 0), (96, 96)), [image(WHITE, "UI/Sprites/Items/Vehicle", raycast=False)]),
            with_component(label("Tag", "hub.offer", "", 20, GOLD, 3, rect((0, 0.56), (1, 1), (60, -6), (-150, -8))), glow),
            node("Text", rect((0, 0), (1, 0.6), (60, 8), (-150, -8)), [text("", 30, WHITE, 3), {"type": "Shadow"}]),
            go]),
    ], active=False)


def offers():
    stub = {"type": "OfferStub", "offers": [{"isIAP": True, "ID": vid, "xForm": "@Right/Body/Offers/" + name}
                                            for vid, name in OFFERS]}
    return node("Offers", rect((0, 1), (1, 1), (0, -414), (0, 104), pivot=(0.5, 1)), [stub],
                [offer_card(name) for _, name in OFFERS])


def right():
    rank = node("UIRankStub", rect((0, 1), (1, 1), (0, 0), (0, 190), pivot=(0.5, 1)), [image(CARD)], [
        node("Icon", rect((0, 0.5), (0, 0.5), (70, 14), (110, 110)), [image(WHITE, "UI/Sprites/Rank0", raycast=False)]),
        node("Title", rect((0, 0.62), (1, 1), (70, -8), (-170, -10)), [text("", 30, GOLD, 3), {"type": "Shadow"}]),
        label("LevelLabel", "hub.level", "", 22, MUTED, 3, rect((0, 0.4), (0.6, 0.62), (76, 0), (-170, 0))),
        node("Level", rect((0.6, 0.4), (1, 0.62), (-10, 0), (-20, 0)), [text("1", 30, WHITE, 5)]),
        node("SliderBack", rect((0, 0), (1, 0), (0, 34), (-30, 26)), [image("#0d1530")], [
            node("Slider", rect(), [image(GOLD, "UI/Sprites/Button", imageType=3, fillMethod=0, fillOrigin=0, fillAmount=0, raycast=False)]),
        ]),
        node("Value", rect((0, 0), (0.5, 0), (0, 70), (0, 30)), [text("0", 24, WHITE, 5)]),
        node("Max", rect((0.5, 0), (1, 0), (0, 70), (0, 30)), [text("", 24, MUTED, 3, bold=False)]),
    ])
    prizes = node("Prizes", rect((0, 1), (1, 1), (0, -202), (0, 70), pivot=(0.5, 1)), [image(CARD_HI), {"type": "Button"}], [
        node("Icon", rect((0, 0.5), (0, 0.5), (40, 0), (52, 52)), [image(WHITE, "UI/Sprites/RewardCrate", raycast=False)]),
        node("Text", rect((0, 0), (1, 1), (30, 0), (-90, -10)), [text("", 24, WHITE)]),
    ])
    row = node("Row", rect((0, 1), (1, 1), (0, -286), (0, 64), pivot=(0.5, 1)), [
        {"type": "HorizontalLayoutGroup", "spacing": 8, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": True}], [])
    body = node("Body", rect((0, 0), (1, 1), (0, 60), (-20, -140)), [], [
        rank, prizes,
        button("IAP", "#8a4fff", rect((0, 1), (0.5, 1), (0, -286), (-6, 60), pivot=(0.5, 1)), "hub.shop", size=22, icon="UI/Sprites/ShopCoins", nowrap=True),
        button("Settings", BLUE, rect((0.5, 1), (1, 1), (0, -286), (-6, 60), pivot=(0.5, 1)), "hub.settings", size=22, nowrap=True),
        button("Facebook", "#3b5998", rect((0, 1), (0.5, 1), (0, -354), (-6, 52), pivot=(0.5, 1)), None, "Facebook", size=22),
        button("Discord", "#5865f2", rect((0.5, 1), (1, 1), (0, -354), (-6, 52), pivot=(0.5, 1)), None, "Discord", size=22),
        offers(),
    ])
    buttons = node("Buttons", rect((0, 0), (1, 0), (0, 14), (-20, 96), pivot=(0.5, 0)), [
        {"type": "HorizontalLayoutGroup", "spacing": 12, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": True}], [
        grown(button("Back", BLUE, rect(), "hub.back", size=26, icon="UI/Sprites/IconBack", nowrap=True), 0.3, 1.15),
        button("Garage", "#2bb39a", rect(), "garage.title", size=26, icon="UI/Sprites/Items/Vehicle", nowrap=True),
        grown(button("Play", ORANGE, rect(), "startscreen.play", size=40, icon="UI/Sprites/IconPlay", nowrap=True), 0.3, 1.15),
    ])
    return node("Right", rect((0.65, 0.03), (0.985, 0.97)), [image(PANEL), grow(0.4, 1.04)], [body, buttons])


def status():
    # Each time it shows, the strip rises from below the screen's bottom edge to its place.
    rise = {"type": "TweenAnchors", "fromMin": [0.5, -0.2], "fromMax": [0.5, -0.2], "toMin": [0.5, 0], "toMax": [0.5, 0],
            "duration": 0.3, "ignoreTimeScale": True, "curve": [[0, 0], [0.7, 1.06], [1, 1]]}
    return node("Status", rect((0.5, 0), (0.5, 0), (0, 70), (560, 60)), [image("#000000cc", raycast=False), rise], [
        node("Text", rect((0, 0), (1, 1), (0, 0), (-20, -8)), [text("", 26, WHITE)]),
    ], active=False)


def hub_panel():
    return node("Panel", rect(), [{"type": "HubPanel", "prizesOn": ORANGE, "prizesOff": "#4a5578"},
                                  {"type": "CanvasGroup"}], [left(), right(), status(), collection_book()])


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "assets/Gruvel/Screens/HubPanel.json"
    with open(out, "w", encoding="utf-8") as f:
        json.dump(hub_panel(), f, indent=1)
        f.write("\n")


def powerup_item(name, icon, title_key):
    options = node("Options", rect((0, 0), (1, 0), (0, 50), (-20, 64), pivot=(0.5, 0)), [], [
        node("Shop", rect(), [image(GREEN), list_button((1.6, 1.3, 1.2))], [
            node("Ad", rect((0, 0.5), (0, 0.5), (30, 0), (36, 36)), [image(WHITE, "UI/Sprites/IconPlay", raycast=False)]),
            node("Coin", rect((0, 0.5), (0, 0.5), (30, 0), (36, 36)), [image(WHITE, "UI/Sprites/Coin", raycast=False)], active=False),
            label("Text", "hub.watch", "", 24, r=rect((0, 0), (1, 1), (20, 0), (-60, -6))),
        ]),
        list_button_of(button("Use", ORANGE, rect(), "powerups.use", size=26)),
        node("Equipped", rect(), [image("#3a4a70")], [label("Text", "powerups.equipped", "", 24, GOLD, r=rect((0, 0), (1, 1), (0, 0), (-10, -6)))]),
    ])
    return node(name, rect(), [image(CARD)], [
        label("Title", title_key, "", 26, r=rect((0, 1), (1, 1), (0, -30), (-16, 44))),
        node("Icon", rect((0.5, 0.55), (0.5, 0.55), (0, 0), (120, 120)), [image(WHITE, icon, raycast=False)], [
            node("Count", rect((1, 0), (1, 0), (0, 0), (64, 40)), [image("#000000aa", raycast=False)], [
                node("Text", rect(), [text("x0", 24, WHITE)]),
            ]),
        ]),
        label("Price", None, "", 18, MUTED, r=rect((0, 0), (1, 0), (0, 24), (-16, 30)), shadow=False),
        options,
    ])


def powerup_popup():
    items = node("Items", rect((0, 0), (1, 1), (0, -10), (-40, -200)), [
        {"type": "HorizontalLayoutGroup", "spacing": 16, "childControlWidth": True, "childControlHeight": True,
         "childForceExpandWidth": True, "childForceExpandHeight": True}], [
        powerup_item("Armor", "UI/Sprites/RewardArmor", "powerups.armor"),
        powerup_item("HeadStart", "UI/Sprites/RewardHeadStart", "powerups.headstart"),
        powerup_item("Hourglass", "UI/Sprites/RewardTimeSlow", "powerups.timeslow"),
    ])
    panel = node("Panel", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (900, 560)), [image(PANEL)], [
        label("Title", "hub.upgrade", "", 44, GOLD, r=rect((0, 1), (1, 1), (0, -46), (-40, 70))),
        node("Duration", rect((0, 1), (1, 1), (0, -96), (-40, 34)), [text("", 24, MUTED, bold=False)]),
        items,
        list_button_of(button("Done", ORANGE, rect((0.5, 0), (0.5, 0), (0, 50), (260, 70)), "ageeantry.done", size=32)),
    ])
    return node("PowerupSelectPopup", rect(), [{"type": "PowerupSelectPopup"}, {"type": "CanvasGroup"}], [
        # A tap beside the panel closes it; the controller walks the panel's buttons, not the dimmer.
        node("Dimmer", rect(), [image("#000000b0"), {"type": "Button", "navigation": {"mode": 0}}]), panel], active=False)


def write(path, tree):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(tree, f, indent=1)
        f.write("\n")


if __name__ == "__main__" and len(sys.argv) <= 1:
    write("assets/Gruvel/Screens/PowerupSelectPopup.json", powerup_popup())


def calendar_tile():
    return node("Tile", rect(size=(150, 220)), [image(CARD), {"type": "Button"}, {"type": "DailyLoginReward"},
                                                layout_element(w=150, h=220)], [
        node("Day", rect((0, 1), (1, 1), (0, -24), (-10, 36)), [text("", 24, WHITE)]),
        node("Icon", rect((0.5, 0.5), (0.5, 0.5), (0, 8), (96, 96)), [image(WHITE, "UI/Sprites/Coin", raycast=False)]),
        node("Amount", rect((0, 0), (1, 0), (0, 26), (-10, 36)), [text("", 26, GOLD), {"type": "Shadow"}]),
        node("ClearDimmer", rect(), [image("#00000080", raycast=False)], active=False),
        node("MissedDimmer", rect(), [image("#00000080", raycast=False)], active=False),
        node("Cleared", rect((0.5, 0.5), (0.5, 0.5), (0, 8), (80, 80)), [image(GREEN, "UI/Sprites/Star", raycast=False)], active=False),
        node("Missed", rect((0.5, 0.5), (0.5, 0.5), (0, 8), (90, 90)), [image("#d03a3a", "UI/Sprites/Ring", raycast=False)], active=False),
        node("Focus", rect((0, 0), (1, 1), (0, 0), (10, 10)), [image("#ffd23f55", raycast=False)], active=False),
    ], active=False)


def daily_login():
    content = node("Content", rect((0, 0), (0, 1), (0, 0), (0, 0), pivot=(0, 0.5)), [
        {"type": "HorizontalLayoutGroup", "spacing": 14, "padding": {"left": 14, "right": 14, "top": 14, "bottom": 14}, "childControlWidth": True,
         "childControlHeight": True, "childForceExpandWidth": False, "childForceExpandHeight": False, "childAlignment": 3},
        {"type": "ContentSizeFitter", "horizontalFit": 2}], [calendar_tile()])
    viewport = node("Viewport", rect(), [image("#00000001"), {"type": "RectMask"}], [content])
    scroll = node("Scroll", rect((0, 0), (1, 1), (0, -20), (-40, -170)), [
        {"type": "TavrelScrollRect", "content": "@Active/Panel/Scroll/Viewport/Content", "viewport": "@Active/Panel/Scroll/Viewport",
         "horizontal": True, "vertical": False}, {"type": "ScrollToSelected"}], [viewport])
    panel = node("Panel", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (1100, 420)), [image(PANEL)], [
        label("Title", "dailylogin.title", "", 44, GOLD, r=rect((0, 1), (1, 1), (0, -46), (-40, 70))),
        scroll,
        button("Close", BLUE, rect((0.5, 0), (0.5, 0), (0, 46), (240, 64)), "ageeantry.done", size=30),
    ])
    return node("DailyLoginScreen", rect(), [{"type": "DailyLoginScreen"}, {"type": "CanvasGroup"}], [
        node("Active", rect(), [], [node("Dimmer", rect(), [image("#000000b0")]), panel]),
    ])


if __name__ == "__main__" and len(sys.argv) <= 1:
    write("assets/Gruvel/Screens/DailyLoginScreen.json", daily_login())
