"""The module's pictures and files against stereopair-batch's for the same steps."""

import gc
import os

import numpy as np
import pytest

import stereopair
from conftest import read_bmp

# Tokens, and whether the last action fails (the module stops there; the
# batch tool reports it and ends too, as it is last). The message is the
# batch tool's: the texts themselves are the core's to test.
SEQUENCES = {
    "start-up pair": ([], None),
    "dense at dot size 1 from a set state": (["state=4294967295", "dot-size=1", "disparity=-6", "draw-julesz"], None),
    "phantom by moving the type": (["disparity=-7", "Edit12= 5", "type=0"], None),
    "capture (sparse), diamond over it": (
        ["type=1", "occluder=1", "occluder=1", "occluder-gray=128", "occluder-top=$50", "draw-occluder"], None),
    "draw sparse with the dense type selected": (["dot-size=3", "disparity=-3", "draw-sparse"], None),
    "draw all after a set state": (["type=1", "draw-julesz", "state=77", "draw-all"], None),
    "selecting the selected items draws nothing": (["disparity=9", "type=2", "occluder=0"], None),
    "dot size 0 fails after clearing": (["dot-size=0", "draw-julesz"], "fails"),
    "options: plain, exact, 48 x 48": (
        ["square=plain", "disparity-split=exact", "image-size=48", "disparity=3", "dot-size=2", "draw-all"], None),
    "options: a sparse pair at 601, then 300 again": (
        ["type=0", "image-size=601", "disparity=-5", "disparity-split=exact", "image-size=300", "draw-all"], None),
    "options: strict refuses before painting": (
        ["checks=strict", "image-size=64", "disparity=200", "draw-all"],
        "fails"),
    "a bad field fails before painting": (
        ["type=0", "occluder=1", "draw-occluder", "Edit2=abc", "draw-all"], "fails"),
}


def call(session, token):
    """A token as the method that does the same."""
    presses = {"draw-julesz": session.draw_julesz, "draw-sparse": session.draw_sparse,
               "draw-occluder": session.draw_occluder, "draw-all": session.draw_all}
    if token in presses:
        return presses[token]()
    name, value = token.split("=", 1)
    if name == "type":
        session.select_type(int(value))
    elif name == "occluder":
        session.select_occluder(int(value))
    elif name == "state":
        session.random_state = int(value)
    elif name in session.options:
        session.set_option(name, int(value) if name == "image-size" else value)
    elif name.startswith("Edit"):
        session.set_field(int(name[4:]), value)
    else:
        session.set_field(name, value)


def by_run(session, tokens):
    session.run(tokens)


def by_methods(session, tokens):
    for token in tokens:
        call(session, token)


@pytest.mark.parametrize("drive", [by_run, by_methods])
@pytest.mark.parametrize("tokens, fails", SEQUENCES.values(), ids=SEQUENCES.keys())
def test_arrays_hold_the_batch_tools_pixels(batch, drive, tokens, fails):
    expected = batch(tokens)
    session = stereopair.Session()
    if fails is None:
        drive(session, tokens)
        assert expected.errors == ""
    else:
        with pytest.raises(stereopair.ActionError) as raised:
            drive(session, tokens)
        assert expected.errors != ""
        assert str(raised.value) + "\n" == expected.errors
    for array, reference in ((session.left, expected.left), (session.right, expected.right)):
        assert array.shape == reference.shape == (session.options["image-size"],) * 2 + (3,)
        assert array.dtype == np.uint8 and array.flags.c_contiguous
        np.testing.assert_array_equal(array, reference)


def test_a_failing_action_ends_run_and_the_session_goes_on(batch):
    session = stereopair.Session()
    start = session.left, session.right, session.random_state
    with pytest.raises(stereopair.ActionError):
        session.run(["disparity=-6", "Edit1=x", "draw-julesz", "disparity=9", "draw-all"])
    assert session.field("disparity") == "-6"  # before the failure: done
    assert session.field(1) == "x"
    np.testing.assert_array_equal(session.left, start[0])  # the failed draw painted nothing
    assert session.random_state == start[2]  # and drew nothing

    session.run(["Edit1=8", "draw-julesz"])
    expected = batch(["disparity=-6", "draw-julesz"])
    np.testing.assert_array_equal(session.left, expected.left)
    np.testing.assert_array_equal(session.right, expected.right)


def test_saved_files_are_the_batch_tools_bytes(batch, tmp_path):
    tokens = ["type=1", "disparity=5", "draw-all", "occluder=1", "draw-occluder"]
    batch(tokens)
    session = stereopair.Session()
    session.run(tokens + [f"save-left={tmp_path / 'run L.bmp'}"])
    session.save_left(tmp_path / "L.bmp")  # os.PathLike
    session.save_right(str(tmp_path / "R"))  # no extension: used as given
    batch_left = (tmp_path / "batch L.bmp").read_bytes()
    assert (tmp_path / "run L.bmp").read_bytes() == batch_left
    assert (tmp_path / "L.bmp").read_bytes() == batch_left
    assert (tmp_path / "R").read_bytes() == (tmp_path / "batch R.bmp").read_bytes()

    session.draw_all()  # a later save writes the picture of that moment, over the old file
    session.save_right(tmp_path / "R")
    np.testing.assert_array_equal(read_bmp(tmp_path / "R"), session.right)


def test_file_names_that_are_not_utf8_reach_the_file_system_unchanged(tmp_path):
    session = stereopair.Session()
    session.save_left(os.fsencode(tmp_path) + b"/\xff.bmp")
    session.save_right(f"{tmp_path}/\udcfe.bmp")  # how os.fsdecode spells the byte 0xfe
    assert sorted(os.listdir(os.fsencode(tmp_path))) == [b"\xfe.bmp", b"\xff.bmp"]


def test_a_save_that_fails_is_the_error_box_text(tmp_path):
    session = stereopair.Session()
    name = str(tmp_path / "missing" / "L.bmp")
    for save in (lambda: session.save_left(name), lambda: session.run([f"save-right={name}"])):
        with pytest.raises(stereopair.ActionError) as raised:
            save()
        assert str(raised.value) == f"ファイル {name} を作成できません."
    assert os.listdir(tmp_path) == []


def test_arrays_cannot_write_into_the_session():
    session = stereopair.Session()
    left, right = session.left, session.right
    before = left.copy(), right.copy()
    left[...] = 7
    right[:, :, 0] = 9
    np.testing.assert_array_equal(session.left, before[0])
    np.testing.assert_array_equal(session.right, before[1])
    assert not np.shares_memory(session.left, session.left)

    kept = session.right
    session.draw_all()  # later pictures do not reach an array taken before
    np.testing.assert_array_equal(kept, before[1])
    del session
    gc.collect()
    for _ in range(10):  # the memory of arrays that have gone is used again, never that of one alive
        stereopair.Session().left
    np.testing.assert_array_equal(kept, before[1])  # and it outlives the session
