"""The research random-dot painter: draw_rds against the batch tool, its
options by number and by text, its maps, and the maps kept by copies,
pickles and saved states."""

import copy
import math
import pickle
import subprocess

import numpy as np
import pytest

import stereopair
from conftest import BATCH, read_bmp

# Option sets, as batch-tool tokens; each is also set through set_options by
# number where the text is one.
CASES = {
    "defaults": [],
    "sub-pixel disparity": ["rds-seed=7", "rds-disparity=2.625", "rds-background-disparity=-0.5"],
    "lattice": ["rds-dots=lattice", "rds-dot-size=3", "rds-disparity=6", "rds-density=0.4"],
    "round dots": ["rds-dot-shape=round", "rds-dot-size=3.5", "rds-polarity=white", "rds-background=0.25"],
    "anticorrelated": ["rds-correlation=-1", "rds-seed=3", "rds-disparity=-5"],
    "disc, off centre": ["rds-target=disc", "rds-target-size=80.5", "rds-target-x=-20.25", "rds-target-y=12",
                         "rds-disparity=-3"],
    "nonius and border": ["rds-fixation=nonius", "rds-border=10", "rds-target-size=100"],
    "power gamma": ["rds-gamma=2.2", "rds-background=0.3", "rds-contrast=0.5", "rds-polarity=black"],
    "seed above 2^53": ["rds-seed=18446744073709551615", "rds-frame=3", "rds-lifetime=2", "image-size=200"],
}
MAPS = ["luminance_left", "luminance_right", "disparity_left", "disparity_right"]


def read_pfm(path):
    """A greyscale PFM as an (N, N) float32 array, row 0 at the top, inf kept."""
    data = path.read_bytes()
    header, size, scale, rest = data.split(b"\n", 3)
    width, height = map(int, size.split())
    assert header == b"Pf" and scale == b"-1" and len(rest) == width * height * 4
    return np.frombuffer(rest, "<f4").reshape(height, width)[::-1]


def batch_rds(tmp_path, tokens):
    saves = {"left": tmp_path / "L.bmp", "right": tmp_path / "R.bmp"}
    maps = {name: tmp_path / f"{name}.pfm" for name in MAPS}
    subprocess.run([BATCH, *tokens, "draw-rds", *(f"save-{k}={v}" for k, v in saves.items()),
                    *(f"save-{name.replace('_', '-')}={path}" for name, path in maps.items())], check=True)
    return ({k: read_bmp(v) for k, v in saves.items()}, {k: read_pfm(v) for k, v in maps.items()})


def as_number(text):
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


@pytest.mark.parametrize("tokens", CASES.values(), ids=CASES.keys())
@pytest.mark.parametrize("by", ["number", "text"])
def test_draw_rds_paints_the_batch_tools_bytes(tmp_path, tokens, by):
    images, maps = batch_rds(tmp_path, tokens)
    session = stereopair.Session()
    values = dict(token.split("=", 1) for token in tokens)
    session.set_options({k: as_number(v) if by == "number" else v for k, v in values.items()})
    session.draw_rds()
    np.testing.assert_array_equal(session.left, images["left"])
    np.testing.assert_array_equal(session.right, images["right"])
    for name in MAPS:
        ours = getattr(session, name)
        assert ours.dtype == np.float32 and ours.shape == session.left.shape[:2]
        # The batch tool writes inf where the map holds NaN; every other bit is the same.
        assert not np.isinf(ours).any()
        assert np.where(np.isnan(ours), np.float32("inf"), ours).tobytes() == maps[name].tobytes()
    assert np.isnan(session.disparity_left).any() == np.isinf(maps["disparity_left"]).any()


# name, value given, the value read back (its type too), the text a token writes.
VALUES = [
    ("rds-seed", 2**64 - 1, 2**64 - 1, "18446744073709551615"),
    ("rds-seed", "9007199254740993", 9007199254740993, "9007199254740993"),
    ("rds-seed", np.uint64(2**63 + 1), 2**63 + 1, "9223372036854775809"),
    ("rds-frame", np.int32(5), 5, "5"),
    ("rds-lifetime", 0, 0, "0"),
    ("rds-density", 0.25, 0.25, "0.25"),
    ("rds-density", "0.250", 0.25, "0.25"),
    ("rds-dot-size", 3, 3.0, "3"),
    ("rds-disparity", -2.5, -2.5, "-2.5"),
    ("rds-dots", "lattice", "lattice", "lattice"),
    ("rds-target-size", "auto", "auto", "auto"),
    ("rds-target-size", 40.5, 40.5, "40.5"),
    ("rds-gamma", 2.2, 2.2, "2.2"),
    ("rds-gamma", "linear", "linear", "linear"),
]


@pytest.mark.parametrize("name, value, back, text", VALUES, ids=[f"{v[0]}={v[1]!r}" for v in VALUES])
def test_rds_options_by_number_and_by_text_read_back_in_natural_types(name, value, back, text):
    session, by_text = stereopair.Session(), stereopair.Session()
    session.set_option(name, value)
    by_text.run([f"{name}={text}"])
    for s in (session, by_text):
        assert s.option(name) == back and type(s.option(name)) is type(back)
        assert s.options[name] == back and type(s.options[name]) is type(back)


def test_set_options_takes_rds_options_from_any_mapping():
    import types
    session = stereopair.Session()
    session.set_options(types.MappingProxyType({"rds-density": 0.3, "square": "plain"}))
    assert (session.option("rds-density"), session.option("square")) == (0.3, "plain")


def test_options_list_every_rds_option_at_its_default():
    options = stereopair.Session().options
    assert [k for k in options if k.startswith("rds-")][:3] == ["rds-seed", "rds-frame", "rds-lifetime"]
    assert (options["rds-seed"], options["rds-density"], options["rds-dots"], options["rds-gamma"]) == \
        (0, 0.5, "scattered", "srgb")


# name, value, error, the start of its message.
REFUSED = [
    ("rds-density", 2, ValueError, "rds-density is a number over 0 up to 1, not '2'"),
    ("rds-density", 0.0, ValueError, "rds-density is a number over 0 up to 1"),
    ("rds-seed", -1, ValueError, "rds-seed "),
    ("rds-seed", 2**64, ValueError, "rds-seed "),
    ("rds-seed", "1e3", ValueError, "rds-seed "),
    ("rds-frame", 1.5, ValueError, "rds-frame "),
    ("rds-dots", "hex", ValueError, "rds-dots "),
    ("rds-dots", 1, ValueError, "rds-dots "),
    ("rds-gamma", 5, ValueError, "rds-gamma "),
    ("rds-disparity", float("nan"), ValueError, "rds-disparity "),
    ("rds-density", True, TypeError, "rds-density's value must be an int, a float or a str, not bool"),
    ("rds-seed", None, TypeError, "rds-seed's value must be an int, a float or a str, not NoneType"),
]


@pytest.mark.parametrize("name, value, error, words", REFUSED, ids=[f"{v[0]}={v[1]!r}" for v in REFUSED])
def test_rds_values_out_of_range_are_refused_with_the_reason_and_change_nothing(name, value, error, words):
    session = stereopair.Session()
    before = session.options
    with pytest.raises(error) as raised:
        session.set_option(name, value)
    assert str(raised.value).startswith(words)
    with pytest.raises(error):
        session.set_options({"rds-seed": 5, name: value, "square": "plain"})
    assert session.options == before


def test_a_refused_draw_names_the_option_and_changes_nothing():
    session = stereopair.Session()
    session.set_options({"rds-dots": "lattice", "rds-dot-size": 4, "rds-disparity": 3})
    before = session.left, session.right
    with pytest.raises(stereopair.ActionError) as raised:
        session.draw_rds()
    assert (raised.value.kind, raised.value.field) == ("out-of-range", "rds-disparity")
    assert str(raised.value).startswith("rds-disparity")
    np.testing.assert_array_equal(session.left, before[0])
    session.set_options({"rds-dots": "scattered", "rds-target-size": 4000})
    with pytest.raises(stereopair.ActionError) as raised:
        session.draw_rds()
    assert raised.value.field == "rds-target-size"


def test_maps_are_rows_from_the_top_and_nan_where_half_occluded():
    session = stereopair.Session()
    session.set_options({"rds-target-y": 60, "rds-target-size": 60, "rds-disparity": 8})
    session.draw_rds()
    middle = 150
    disparity = session.disparity_left
    assert disparity[middle + 60, middle] == 8 and disparity[middle - 60, middle] == 0
    # A far target seen through its window: the left eye's strip beside the
    # window's edge shows target dots the right eye cannot see.
    assert np.isnan(disparity[middle + 60]).sum() > 0 and not np.isnan(disparity[middle - 60]).any()
    assert 0 <= session.luminance_left.min() and session.luminance_left.max() <= 1
    left = session.disparity_left
    left[0, 0] = 99  # a new array on every read
    assert session.disparity_left[0, 0] == 0


@pytest.mark.parametrize("after", [
    lambda s: None,
    lambda s: s.draw_rds() or s.draw_all(),
    lambda s: s.draw_rds() or s.draw_julesz(),
    lambda s: s.draw_rds() or s.set_option("image-size", 100),
    lambda s: s.draw_rds() or s.__init__(),
], ids=["never drawn", "draw_all", "draw_julesz", "new image size", "__init__ again"])
def test_maps_after_another_painter_raise_a_clear_error(after):
    session = stereopair.Session()
    after(session)
    for name in MAPS:
        with pytest.raises(stereopair.ActionError) as raised:
            getattr(session, name)
        assert (str(raised.value), raised.value.kind) == ("the images were not painted by draw-rds.", "not-painted")


@pytest.mark.parametrize("remake", [
    copy.copy, copy.deepcopy,
    *(lambda s, p=p: pickle.loads(pickle.dumps(s, protocol=p)) for p in range(pickle.HIGHEST_PROTOCOL + 1)),
    lambda s: stereopair.Session.load_state(s.save_state()),
], ids=["copy", "deepcopy", *(f"pickle {p}" for p in range(pickle.HIGHEST_PROTOCOL + 1)), "save_state"])
def test_copies_pickles_and_saved_states_keep_the_options_and_the_maps(remake):
    session = stereopair.Session()
    session.set_options({"rds-seed": 2**64 - 2, "rds-disparity": 1.5, "rds-dot-shape": "round"})
    session.draw_rds()
    again = remake(session)
    assert again.options == session.options
    for name in MAPS:
        assert getattr(again, name).tobytes() == getattr(session, name).tobytes()
    again.draw_all()  # another painter on the copy leaves the original's maps
    assert session.luminance_left.shape == (300, 300)
    session.set_option("rds-seed", 1)  # options set, nothing drawn since
    session.draw_julesz()
    again = remake(session)
    assert again.option("rds-seed") == 1
    with pytest.raises(stereopair.ActionError):
        again.luminance_left


def test_a_session_that_never_used_the_painter_pickles_as_before():
    state = stereopair.Session().__getstate__()
    assert "rds" not in state and "rds_painted" not in state
    session = stereopair.Session()
    session.set_option("rds-frame", 2)
    session.draw_rds()
    state = session.__getstate__()
    assert state["rds"]["rds-frame"] == "2" and state["rds_painted"]["rds-frame"] == "2"
    state["rds_painted"] = dict(state["rds_painted"], **{"rds-target-size": "4000"})
    with pytest.raises(ValueError, match="rds_painted"):
        pickle.loads(pickle.dumps(state)) and stereopair.Session.__new__(stereopair.Session).__setstate__(state)


def test_pixels_for_arcmin_unrounded():
    exact = stereopair.pixels_for_arcmin(1, 600, 0.25, whole=False)
    assert type(exact) is float and math.isclose(exact, 2 * 600 * math.tan(math.radians(1 / 120)) / 0.25)
    assert stereopair.pixels_for_arcmin(1, 600, 0.25) == round(exact) == 1
    # The rounded form gives 0 for under half a pixel; the unrounded does not.
    assert stereopair.pixels_for_arcmin(0.3, 600, 0.25) == 0 < stereopair.pixels_for_arcmin(0.3, 600, 0.25, whole=False)
    with pytest.raises(TypeError):
        stereopair.pixels_for_arcmin(1, 600, 0.25, whole=1)
    with pytest.raises(TypeError):
        stereopair.pixels_for_arcmin(1, 600, 0.25, False)
