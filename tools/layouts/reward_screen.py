#!/usr/bin/env python3
"""Writes the reward screen's layout (assets/Gruvel/Screens/RewardScreen.json) and the scene that
shows it on its own (assets/Scenes/RewardGallery.json).

The screen: a dimmed backdrop, then under "Scaler" (the grow and shrink tween) the reward track on
the left ("Track/RewardPanel": the item turning live, its name, the distance, the progress bar with
its car marker and the video bar, the video button with its prompt) and the offers on the right
("Offers": the paid-offers panel, and the upgrade and head-start offer buttons); RewardScreen
stacks the two halves in portrait. "TouchBlocker" eats taps while the screen grows or shrinks.

Canvas units of the 1280x720 reference. Run from the repository root after changing the shapes.
"""
import json

from store_layouts import (CARD, DIM, GOLD, GREEN, MUTED, NAVY, PANEL, WHITE, centre, image, label, node,
                           rect, text, write)

BLUE = "#2d7dd2"
TRACK = "#0e1526"
BAR_GOLD = "#ffc23a"
BAR_AD = "#7fd6ff"
# References inside a template name their object from the template's root.
PANEL_AT = "@Scaler/Track/RewardPanel/"


def filled(color, sprite="UI/Sprites/PanelRounded"):
    return {"type": "Image", "color": color, "sprite": "res:" + sprite, "imageType": 3, "fillMethod": 0,
            "fillOrigin": 0, "fillAmount": 0, "raycastTarget": False}


def progress_bar():
    car = node("Car", rect((0, 0.5), (0, 0.5), (0, 34), (72, 72), (0.5, 0.5)), [
        image(WHITE, "UI/Sprites/Items/Vehicle"),
        {"type": "TweenPosition", "from": [0, 34, 0], "to": [0, 58, 0], "duration": 0.22, "mode": 4,
         "playOnAwake": False, "ignoreTimeScale": True, "curve": [[0, 0], [0.5, 0.9], [1, 1]]},
    ])
    flag = node("Flag", rect((1, 0.5), (1, 0.5), (18, 0), (40, 40)), [image(GOLD, "UI/Sprites/Star")])
    return node("Bar", rect((0, 1), (1, 1), (0, -414), (-96, 34), (0.5, 1)), [
        image(TRACK, "UI/Sprites/PanelRounded", sliced=True)], [
        node("RewardBar", rect(size=(-8, -8)), [
            filled(BAR_AD),
            {"type": "TweenColor", "from": BAR_AD, "to": "#b8ecff", "duration": 0.6, "mode": 3,
             "playOnAwake": False, "ignoreTimeScale": True}]),
        node("ProgressBar", rect(size=(-8, -8)), [filled(BAR_GOLD)]),
        flag,
        node("CarRow", rect(), [], [car]),
    ])


def ad_button():
    spinner = node("Spinner", rect((1, 0.5), (1, 0.5), (-36, 0), (40, 40)), [
        image(WHITE, "UI/Sprites/Spinner"),
        {"type": "TweenRotation", "from": [0, 0, 0], "to": [0, 0, -360], "duration": 1.2, "mode": 2,
         "ignoreTimeScale": True}], active=False)
    button = node("AdButton", centre((0, 0), (340, 84)), [
        image(BLUE, "UI/Sprites/PanelRounded", True, True),
        {"type": "Button"},
        {"type": "TweenScale", "from": [0.4, 0.4, 1], "to": [1, 1, 1], "duration": 0.35, "playOnAwake": False,
         "ignoreTimeScale": True, "curve": [[0, 0], [0.7, 1.12], [1, 1]]},
        {"type": "TweenColor", "from": BLUE, "to": "#4d9df2", "duration": 0.7, "mode": 3, "playOnAwake": False,
         "ignoreTimeScale": True},
    ], [
        node("Icon", rect((0, 0.5), (0, 0.5), (40, 0), (44, 44)), [image(WHITE, "UI/Sprites/IconPlay")]),
        label("Label", rect((0, 0), (1, 1), (16, 0), (-120, -8)), value="DOUBLE", size=34),
        spinner,
    ], active=False)
    prompt = label("Prompt", rect((0, 1), (1, 1), (0, 12), (0, 36), (0.5, 0)), "rewardscreen.prompt",
                   "Watch a video to claim it!", 24, GOLD)
    prompt["active"] = False
    return node("Buttons", rect((0, 0), (1, 0), (0, 20), (-60, 100), (0.5, 0)), [{"type": "CanvasGroup"}],
                [button, prompt])


def reward_panel():
    preview = node("Preview", rect((0.5, 1), (0.5, 1), (0, -74), (420, 230), (0.5, 1)), [
        {"type": "RawImage", "color": "#ffffff00"},
        {"type": "TweenColor", "from": "#ffffff00", "to": "#ffffffff", "duration": 0.4, "playOnAwake": False},
        {"type": "ItemPreview", "image": PANEL_AT + "Preview:RawImage", "interactable": True}])
    stage = node("Stage", rect((0.5, 1), (0.5, 1), (0, -74), (440, 230), (0.5, 1)), [
        image(CARD, "UI/Sprites/PanelRounded", sliced=True)])
    complete = node("GameOver", rect((0.5, 1), (0.5, 1), (0, -78), (222, 222), (0.5, 1)),
                    [image(WHITE)], active=False)
    divider = node("Divider", rect((0, 1), (1, 1), (0, -312), (-120, 4), (0.5, 1)),
                   [image(GOLD + "aa", "UI/Sprites/PanelRounded", sliced=True)], active=False)
    panel = node("RewardPanel", rect(), [
        image(PANEL, "UI/Sprites/PanelRounded", True, True),
        {"type": "AudioSource", "clip": "res:Audio/Ui/ProgressLoop", "volume": 0.55},
        {"type": "RewardPanel", "preview": PANEL_AT + "Preview:ItemPreview", "adbutton": PANEL_AT + "Buttons/AdButton:Button",
         "progressBar": PANEL_AT + "Bar/ProgressBar:Image", "rewardBar": PANEL_AT + "Bar/RewardBar:Image",
         "gameOver": PANEL_AT + "GameOver:Image", "divider": PANEL_AT + "Divider:Image", "spinner": PANEL_AT + "Buttons/AdButton/Spinner:Image",
         "carProgressBar": PANEL_AT + "Bar/CarRow", "progressCar": PANEL_AT + "Bar/CarRow/Car:RectTransform",
         "buttonGroup": PANEL_AT + "Buttons:CanvasGroup", "itemLabel": PANEL_AT + "ItemName:Text", "titleLabel": PANEL_AT + "Title:Text",
         "rewardPercentage": PANEL_AT + "Distance:Text", "offerPercentage": PANEL_AT + "Buttons/AdButton/Label:Text",
         "prompt": PANEL_AT + "Buttons/Prompt:Text", "sound": PANEL_AT[:-1] + ":AudioSource",
         "rewardButtonColor": BLUE, "claimButtonColor": GREEN, "disabledColor": "#737987",
         "progressDuration": 1.2, "rewardDuration": 0.8},
    ], [
        label("Title", rect((0, 1), (1, 1), (0, -14), (-40, 54), (0.5, 1)), "rewardscreen.title", "Next reward",
              38, GOLD, case=1),
        stage, preview, complete,
        label("ItemName", rect((0, 1), (1, 1), (0, -310), (-60, 44), (0.5, 1)), value="", size=34),
        divider,
        label("Distance", rect((0, 1), (1, 1), (0, -356), (-80, 36), (0.5, 1)), value="0/1500", size=30, color=MUTED),
        progress_bar(),
        ad_button(),
    ])
    return panel


def offers():
    iap = {"template": "res:Gruvel/UI/IAPPanel", "name": "IAPPanel",
           "rect": dict(rect((0.5, 1), (0.5, 1), (0, 0), (620, 520), (0.5, 1)), scale=[0.8, 0.8, 1])}

    def offer(name, x):
        return {"template": "res:Gruvel/UI/OfferButton", "name": name,
                "rect": dict(rect((0.5, 0.5), (0.5, 0.5), (x, 0), (300, 230)), scale=[0.8, 0.8, 1])}

    row = node("Buttons", rect((0, 0), (1, 0), (0, 0), (0, 200), (0.5, 0)), [],
               [offer("Upgrade", -132), offer("HeadStart", 132)])
    return node("Offers", rect(), [], [iap, row])


def layout():
    scaler = node("Scaler", rect(), [
        {"type": "TweenScale", "from": [0.6, 0.6, 1], "to": [1, 1, 1], "duration": 0.35, "playOnAwake": False,
         "resetOnDisable": False, "ignoreTimeScale": True, "curve": [[0, 0], [0.7, 1.06], [1, 1]]},
    ], [
        node("Track", rect((0.02, 0.04), (0.5, 0.96)), [], [reward_panel()]),
        node("Offers", rect((0.52, 0.04), (0.98, 0.96)), [], offers()["children"]),
    ])
    blocker = node("TouchBlocker", rect(), [{"type": "Image", "color": "#00000000", "raycastTarget": False}])
    return node("RewardScreen", rect(), [
        {"type": "CanvasGroup"},
        {"type": "RewardScreen", "iapTimers": "@Scaler/Offers/IAPPanel:IAPPanel",
         "rewardPanel": "@Scaler/Track/RewardPanel:RewardPanel", "scaler": "@Scaler:TweenScale",
         "headStartBtn": "@Scaler/Offers/Buttons/HeadStart:OfferButton",
         "upgradeBtn": "@Scaler/Offers/Buttons/Upgrade:OfferButton", "touchBlocker": "@TouchBlocker:Image",
         "previewRig": "res:Gruvel/Previews/ItemPreviewRig"},
    ], [
        node("Backdrop", rect(), [image(DIM, raycast=True)]),
        scaler,
        blocker,
    ])


def gallery_scene():
    canvas = node("RewardGallery", {}, [
        {"type": "Canvas", "sortingOrder": 5},
        {"type": "TavrelCanvasScaler", "referenceResolution": [1280, 720]},
        {"type": "GraphicRaycaster"},
        {"type": "RewardGallery", "screen": "res:Gruvel/Screens/RewardScreen", "distance": 900, "period": 12},
    ], [
        node("Background", rect(), [image(NAVY)]),
    ])
    return {"objects": [
        {"name": "Backdrop", "components": [{"type": "Camera", "clearFlags": "color", "backgroundColor": "#17223d",
                                              "cullingMask": [], "depth": -10}]},
        {"name": "Sun", "transform": {"rotation": [38, 205, 0]},
         "components": [{"type": "Light", "kind": "directional", "color": "#fff6e8", "intensity": 1.15}]},
        {"template": "res:Gruvel/Previews/ItemPreviewRig"},
        canvas,
        {"name": "EventSystem", "components": [{"type": "EventSystem"}, {"type": "StandaloneInputModule"}]},
    ]}


if __name__ == "__main__":
    write("assets/Gruvel/Screens/RewardScreen.json", layout())
    write("assets/Scenes/RewardGallery.json", gallery_scene())
