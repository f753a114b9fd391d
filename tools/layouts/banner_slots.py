#!/usr/bin/env python3
"""Writes the game-over banner slots' layout (assets/Gruvel/Screens/GameOverBanners.json).

Three slots side by side, and under "Banners" one banner per id the game-over banner set
registers: a button with "OnAppear" (an icon and a text). Run from the repository root.
"""
import json
import sys

from hub_panel import GOLD, WHITE, image, label, node, rect

BANNERS = [
    # id, colour, icon sprite, text key (the game writes the crate banner's text)
    ("OpenCrate", "#8a4fd8", "UI/Sprites/RewardCrate", None),
    ("GiftCoins", "#2d9a5a", "UI/Sprites/Coin", None),  # texts with amounts are written by the game
    ("WatchAd", "#2d7dd2", "UI/Sprites/RewardRevive", None),
    ("xPromo", "#d2502d", "UI/Sprites/Star", None),
    ("RemoveAds", "#3a4a6e", "UI/Sprites/ShopCoins", "gameover.banner.removeads"),
]


def banner(name, colour, icon, key):
    text = label("Text", None, "", 30, WHITE, 3, rect((0, 0), (1, 1), (58, 0), (-140, -16)))
    if key:
        text["components"].insert(1, {"type": "TranslationText", "key": key, "textCase": 0})
    star = node("Fx_Spread_Star02", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (104, 104)),
                [image(GOLD + "aa", "UI/Sprites/Ring", raycast=False)], active=False)
    icon_node = node("Icon", rect((0, 0.5), (0, 0.5), (20, 0), (84, 84), (0, 0.5)),
                     [image(WHITE, icon, raycast=False)], [star] if name == "OpenCrate" else [])
    appear = node("OnAppear", rect(), [], [icon_node, text])
    return node(name, rect(), [image(colour, "UI/Sprites/Button", imageType=1), {"type": "Button"}], [appear],
                active=False)


def slot(i):
    return node("Slot%d" % i, rect((i / 3.0, 0), ((i + 1) / 3.0, 1), (0, 0), (-16, 0)))


def layout():
    holder = node("Banners", rect(), [], [banner(*b) for b in BANNERS])
    templates = node("Templates", rect(), [], [], active=False)
    return node("GameOverBanners", rect((0, 0), (1, 0), (0, 24), (-48, 120), (0.5, 0)),
                [{"type": "BannerSystem", "bannerSequenceDelay": 0.15}],
                [slot(0), slot(1), slot(2), holder, templates])


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "assets/Gruvel/Screens/GameOverBanners.json"
    with open(out, "w") as f:
        json.dump(layout(), f, indent=2, ensure_ascii=False)
        f.write("\n")
