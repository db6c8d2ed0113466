#!/usr/bin/env python3
"""Writes the Win32 window's layout table from the Qt window's form file.

usage: form_layout.py FORM1_UI OUTPUT_H

The form file is the one source of the layout: places and sizes, captions,
fonts (Qt's points at 96 dots per inch become pixels), text colours, the
radio groups' items, the focus order and the menu.
"""
import sys
import xml.etree.ElementTree as ElementTree

KINDS = {
    "QLabel": "Label",
    "QLineEdit": "Edit",
    "QPushButton": "Button",
    "RadioGroup": "RadioGroup",
    "StimulusView": "Image",
}


def wide(text):
    """A C++ wide string literal of any text (the compiler reads UTF-8)."""
    return 'L"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def prop(widget, name):
    return widget.find("property[@name='%s']" % name)


def geometry(widget):
    rect = prop(widget, "geometry").find("rect")
    return [int(rect.find(k).text) for k in ("x", "y", "width", "height")]


def font(widget):
    """(family, pixel height) of the widget's own font, or None."""
    f = prop(widget, "font")
    if f is None:
        return None
    points = int(f.find("font/pointsize").text)
    return f.find("font/family").text, points * 96 // 72


def text_color(widget):
    """The text colour (0x00BBGGRR) the widget's palette gives, or -1."""
    palette = prop(widget, "palette")
    if palette is None:
        return -1
    color = palette.find("palette/active/colorrole/brush/color")
    r, g, b = (int(color.find(k).text) for k in ("red", "green", "blue"))
    return r | g << 8 | b << 16


def main():
    source, output = sys.argv[1], sys.argv[2]
    root = ElementTree.parse(source).getroot()
    form = root.find("widget")
    x, y, width, height = geometry(form)
    window_font = font(form)
    client = form.find("widget[@name='ClientArea']")

    controls, items, control_fonts = [], [], set()
    for widget in client.findall("widget"):
        kind = KINDS[widget.get("class")]
        name = widget.get("name")
        if name == "BitBtn1":
            kind = "CloseButton"
        own = font(widget)
        if own:
            control_fonts.add(own)
        caption = prop(widget, "title") if kind == "RadioGroup" else prop(widget, "text")
        caption = caption.find("string").text or "" if caption is not None else ""
        controls.append((name, kind, geometry(widget), caption, own is not None, text_color(widget)))
        for item in widget.findall("widget"):
            items.append((len(controls) - 1, item.get("name"), geometry(item), prop(item, "text").find("string").text))
    if len(control_fonts) != 1:
        raise SystemExit("the controls' fonts differ: %s" % control_fonts)
    control_font = control_fonts.pop()

    menu = form.find("widget[@class='QMenuBar']/widget[@class='QMenu']")
    actions = {a.get("name"): prop(a, "text").find("string").text for a in form.findall("action")}
    menu_items = [(a.get("name"), actions[a.get("name")]) for a in menu.findall("addaction")]
    tab_stops = [t.text for t in root.findall("tabstops/tabstop")]
    # The form's height holds Qt's menu bar of 23 pixels over the client area.
    client_height = height - 23

    lines = [
        "// Written by win32/form_layout.py from app/form1.ui; not to be edited.",
        "#pragma once",
        "",
        '#include "win32/form_layout_types.h"',
        "",
        "namespace form_layout {",
        "",
        "inline constexpr WindowLayout kWindow = {%s, %d, %d, %d, %d, %s, %d, %s, %d, %s};"
        % (wide(prop(form, "windowTitle").find("string").text), x, y, width, client_height,
           wide(window_font[0]), window_font[1], wide(control_font[0]), control_font[1],
           wide(menu.find("property[@name='title']/string").text)),
        "",
        "inline constexpr ControlLayout kControls[] = {",
    ]
    for name, kind, (cx, cy, cw, ch), caption, own_font, color in controls:
        lines.append("    {%s, ControlKind::%s, %d, %d, %d, %d, %s, %s, %s}," % (
            wide(name), kind, cx, cy, cw, ch, wide(caption), "true" if own_font else "false", "CLR_INVALID" if color < 0 else "0x%06x" % color))
    lines += ["};", "", "inline constexpr RadioItemLayout kRadioItems[] = {"]
    for group, name, (ix, iy, iw, ih), caption in items:
        lines.append("    {%d, %s, %d, %d, %d, %d, %s}," % (group, wide(name), ix, iy, iw, ih, wide(caption)))
    lines += ["};", "", "inline constexpr MenuItemLayout kMenuItems[] = {"]
    for name, caption in menu_items:
        lines.append("    {%s, %s}," % (wide(name), wide(caption)))
    lines += ["};", "", "inline constexpr const wchar_t* kTabStops[] = {"]
    lines += ["    %s," % wide(t) for t in tab_stops]
    lines += ["};", "", "}  // namespace form_layout", ""]
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
