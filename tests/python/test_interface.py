"""Fields, the random state, wrong arguments and the documentation."""

import inspect
import os
import pydoc
import re
import signal
import threading

import numpy as np
import pytest

import stereopair
from conftest import BATCH, SOURCE_DIR, run_process, run_python, visible_state

DEFAULTS = ["8", "0", "255", "50", "100", "0", "0", "95", "100", "120", "180", "0", "4", "2"]


def test_fields_by_number_and_by_name():
    session = stereopair.Session()
    assert [session.field(n) for n in range(1, 15)] == DEFAULTS
    for name, number in [("disparity", 13), ("dot-size", 14), ("occluder-top", 10), ("occluder-bottom", 11),
                         ("occluder-gray", 6), ("Edit3", 3)]:
        session.set_field(name, f" {name} text")
        assert session.field(number) == f" {name} text"
        session.set_field(number, "")
        assert session.field(name) == ""
    session.run(t for t in ["Edit1=a=b", "dot-size= 3 "])  # any iterable; the value is all after the first "="
    assert (session.field(1), session.field(14)) == ("a=b", " 3 ")


def test_numpy_integers_count_as_ints():
    session = stereopair.Session()
    assert session.field(np.int64(13)) == "4"
    session.select_occluder(np.uint8(1))
    session.random_state = np.uint32(4294967295)
    assert session.random_state == 4294967295
    assert "occluder=1" in repr(session)


def test_field_values_may_be_ints_written_in_decimal():
    session = stereopair.Session()
    for value, text in [(-6, "-6"), (np.int16(7), "7"), (2 ** 31 - 1, "2147483647"), (-2 ** 31, "-2147483648")]:
        session.set_field("disparity", value)
        assert session.field(13) == text
    session.set_fields({"dot-size": 3, 1: "x"})
    assert (session.field(14), session.field(1)) == ("3", "x")


def test_options_read_and_set_by_name():
    session = stereopair.Session()
    # The rds-... options follow (test_rds.py).
    assert list(session.options)[4:] == [name for name in session.options if name.startswith("rds-")]
    assert dict(list(session.options.items())[:4]) == {"square": "marked", "disparity-split": "halves",
                                                       "image-size": 300, "checks": "window"}
    session.set_option("image-size", "64")  # as a token writes it
    session.set_options({"square": "plain", "checks": "strict", "image-size": np.int64(32)})
    assert [session.option(name) for name in list(session.options)[:4]] == ["plain", "halves", 32, "strict"]
    assert session.left.shape == session.pair[1].shape == (32, 32, 3)
    assert (session.left == 255).all()  # a new size is new white images
    session.options["square"] = "marked"  # a copy
    assert session.option("square") == "plain"


# arcmin, distance, pitch, pixels: the conversions as the core makes them, wired.
UNITS = [(10.0, 570.0, 0.25, 7), (-10, 570, 0.25, -7), (0.0, 600.0, 0.3, 0), (1.0, 1000, 0.25, 1)]


@pytest.mark.parametrize("arcmin, distance, pitch, pixels", UNITS)
def test_arcmin_and_pixels(arcmin, distance, pitch, pixels):
    assert stereopair.pixels_for_arcmin(arcmin, distance, pitch) == pixels
    shown = stereopair.arcmin_for_pixels(pixels, distance, pitch)
    assert isinstance(shown, float) and stereopair.pixels_for_arcmin(shown, distance, pitch) == pixels
    for bad in (0, -1.0, float("inf"), float("nan")):
        for call in (lambda: stereopair.pixels_for_arcmin(arcmin, bad, pitch),
                     lambda: stereopair.arcmin_for_pixels(pixels, distance, bad)):
            with pytest.raises(ValueError):
                call()
    with pytest.raises(TypeError, match="distance_mm must be a float or an int, not str"):
        stereopair.pixels_for_arcmin(arcmin, "570", pitch)


def test_random_state_reads_and_sets_the_whole_range():
    session = stereopair.Session()
    state = 0
    for _ in range(2 * 151 ** 2):  # the start-up pair's draws, from 0
        state = (state * 134775813 + 1) % 2 ** 32
    assert session.random_state == state
    for value in (0, 4294967295):
        session.random_state = value
        assert session.random_state == value
    session.run(["state=123"])
    assert session.random_state == 123


def test_texts_come_back_exactly_and_errors_quote_them_whole():
    session = stereopair.Session()
    for text in ["1\x002", "\udcff", "右 ‮x", "\t"]:
        session.set_field(2, text)
        assert session.field(2) == text
        with pytest.raises(stereopair.ActionError) as raised:
            session.draw_julesz()
        assert str(raised.value) == f"'{text}' は数値ではありません."
    assert issubclass(stereopair.ActionError, Exception)


def set_state(value):
    def act(session):
        session.random_state = value
    return act


class Index:
    """An object whose __index__ raises what it is given, or returns it."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        if isinstance(self.value, (BaseException, type)):
            raise self.value
        return self.value


class Path:
    """An os.PathLike whose __fspath__ raises."""

    def __init__(self, error):
        self.error = error

    def __fspath__(self):
        raise self.error


WRONG = {
    "field 0": (lambda s: s.field(0), ValueError, "numbered 1 to 14"),
    "field 15": (lambda s: s.set_field(15, "1"), ValueError, "numbered 1 to 14"),
    "field 2**70": (lambda s: s.field(2 ** 70), ValueError,
                    "there is no field 1180591620717411303424; the fields are numbered 1 to 14"),
    "field 10**5000": (lambda s: s.field(10 ** 5000), ValueError,
                       "there is no field an int of more than 4300 digits; the fields are numbered 1 to 14"),
    "field True": (lambda s: s.field(True), TypeError, "not bool"),
    "field 13.0": (lambda s: s.set_field(13.0, "1"), TypeError, "not float"),
    "unknown name": (lambda s: s.field("Disparity"), ValueError,
                     "there is no field named 'Disparity'; the names are carrier-frequency, grating-low, "
                     "grating-high, occluder-lightness-low, occluder-lightness-high, occluder-gray, envelope-low, "
                     "envelope-high, envelope-frequency, occluder-top, occluder-bottom, middle, disparity, dot-size, "
                     "Edit1 to Edit14"),
    "Edit0": (lambda s: s.field("Edit0"), ValueError, "no field named"),
    "name with =": (lambda s: s.set_field("disparity=", "1"), ValueError, "no field named"),
    "text a float": (lambda s: s.set_field(13, 3.5), TypeError, "text must be a str or an int, not float"),
    "text a whole float": (lambda s: s.set_field(13, 3.0), TypeError, "not float"),
    "text NaN": (lambda s: s.set_field(13, float("nan")), TypeError, "not float"),
    "text a bool": (lambda s: s.set_field(13, True), TypeError, "not bool"),
    "text 2**31": (lambda s: s.set_field(13, 2 ** 31), ValueError, "from -2147483648 to 2147483647, not 2147483648"),
    "text -2**31-1 among others": (lambda s: s.set_fields({1: 5, 13: -2 ** 31 - 1}), ValueError,
                                   "not -2147483649"),
    "stimulus_type 3": (lambda s: setattr(s, "stimulus_type", 3), ValueError, 'item 3 of "type" is not 0 to 2'),
    "occluder_shape True": (lambda s: setattr(s, "occluder_shape", True), TypeError, "not bool"),
    "option unknown": (lambda s: s.set_option("size", 600), ValueError, "there is no option named 'size'"),
    "option name an int": (lambda s: s.option(1), TypeError, "an option's name must be a str, not int"),
    "option a named value as int": (lambda s: s.set_option("square", 1), TypeError, "must be a str, not int"),
    "option value unknown": (lambda s: s.set_option("checks", "Strict"), ValueError,
                             "checks is window or strict, not 'Strict'"),
    "option size 15": (lambda s: s.set_option("image-size", 15), ValueError, "not 15"),
    "option size a float": (lambda s: s.set_option("image-size", 600.0), TypeError, "not float"),
    "options one bad among good": (lambda s: s.set_options({"square": "plain", "image-size": 5000}), ValueError,
                                   "image-size is a whole number 16 … 4096, not 5000"),
    "options not a mapping": (lambda s: s.set_options([("square", "plain")]), TypeError, "not list"),
    "text bytes": (lambda s: s.set_field("disparity", b"-6"), TypeError, "text must be a str or an int, not bytes"),
    "text a lone surrogate": (lambda s: s.set_field(1, "\ud800"), UnicodeEncodeError, "surrogate"),
    "type 3": (lambda s: s.select_type(3), ValueError, 'item 3 of "type" is not 0 to 2'),
    "type -1": (lambda s: s.select_type(-1), ValueError, 'item -1 of "type" is not 0 to 2'),
    "type True": (lambda s: s.select_type(True), TypeError, "not bool"),
    "type numpy.True_": (lambda s: s.select_type(np.True_), TypeError, "not numpy.bool_"),
    "type '1'": (lambda s: s.select_type("1"), TypeError, "not str"),
    "occluder 2": (lambda s: s.select_occluder(2), ValueError, 'item 2 of "occluder" is not 0 to 1'),
    "occluder 2**64": (lambda s: s.select_occluder(2 ** 64), ValueError, "is not 0 to 1"),
    "occluder 10**5000": (lambda s: s.select_occluder(10 ** 5000), ValueError,
                          'item an int of more than 4300 digits of "occluder" is not 0 to 1'),
    "state -1": (set_state(-1), ValueError, "0 to 4294967295, not -1"),
    "state 2**32": (set_state(2 ** 32), ValueError, "0 to 4294967295, not 4294967296"),
    "state -10**5000": (set_state(-10 ** 5000), ValueError,
                        "the random state must be 0 to 4294967295, not a negative int of more than 4300 digits"),
    "state with __index__ raising": (set_state(Index(KeyboardInterrupt)), KeyboardInterrupt, ""),
    "type with __index__ raising": (lambda s: s.select_type(Index(MemoryError("m"))), MemoryError, "m"),
    "field with __index__ raising": (lambda s: s.field(Index(KeyboardInterrupt)), KeyboardInterrupt, ""),
    "type with __index__ not an int": (lambda s: s.select_type(Index(None)), TypeError, "must be an int, not Index"),
    "state 1.0": (set_state(1.0), TypeError, "not float"),
    "state True": (set_state(True), TypeError, "not bool"),
    "run one str": (lambda s: s.run("draw-all"), TypeError, "not a single str"),
    "run an int": (lambda s: s.run(5), TypeError, "not iterable"),
    "run a token not str": (lambda s: s.run(["draw-all", 5]), TypeError, "token must be a str, not int"),
    "run an unknown token": (lambda s: s.run(["draw-all", "drawall"]), ValueError, "cannot use the token 'drawall'"),
    "run type=3": (lambda s: s.run(["draw-all", "type=3"]), ValueError, "'type=3'"),
    "run state=2**32": (lambda s: s.run(["draw-all", "state=4294967296"]), ValueError, "'state=4294967296'"),
    "run a NUL in a file name": (lambda s: s.run(["draw-all", "save-left=a\0b"]), ValueError, "NUL"),
    "save to an int": (lambda s: s.save_left(3), TypeError, "not int"),
    "save a NUL in a file name": (lambda s: s.save_right("a\0b"), ValueError, "NUL"),
    "save with __fspath__ raising": (lambda s: s.save_left(Path(KeyboardInterrupt)), KeyboardInterrupt, ""),
    "keyword not in help()": (lambda s: s.set_field(name="disparity", text="1"), TypeError, "incompatible"),
}


@pytest.mark.parametrize("act, error, words", WRONG.values(), ids=WRONG.keys())
def test_wrong_arguments_raise_and_change_nothing(act, error, words):
    session = stereopair.Session()
    session.set_field(1, "7")
    before = visible_state(session)
    with pytest.raises(error) as raised:
        act(session)
    assert words in str(raised.value)
    assert visible_state(session) == before
    session.draw_all()  # still usable


def test_ctrl_c_ends_a_long_run_between_tokens():
    session = stereopair.Session()
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            session.run(["draw-all"] * 40000 + ["disparity=9"])  # about 10 s to its end
    finally:
        timer.cancel()
    assert session.field("disparity") == "4"  # ended before the last token
    session.draw_all()  # and the session goes on


def test_a_signal_handler_may_use_the_session_whose_run_it_interrupts():
    out = run_python("""
        import os, signal, threading
        import stereopair
        session = stereopair.Session()
        class Enough(Exception):
            pass
        def handler(number, frame):
            print(session.field("disparity"))
            session.set_field("middle", "3")
            session.draw_julesz()
            raise Enough
        signal.signal(signal.SIGUSR1, handler)
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGUSR1)).start()
        try:
            session.run(["disparity=-2"] + ["draw-all"] * 40000)
        except Enough:
            print(session.field("middle"))
    """)
    assert out == "-2\n3\n"


def test_keyword_arguments_by_the_names_help_shows(tmp_path):
    session = stereopair.Session()
    session.set_field(field="disparity", text="-6")
    session.set_fields(fields={"dot-size": "3"})
    session.select_type(item=0)
    session.select_occluder(item=1)
    session.run(tokens=["state=5"])
    session.save_left(file_name=tmp_path / "L.bmp")
    session.save_right(file_name=tmp_path / "R.bmp")
    assert (session.field(field="disparity"), session.field(14), session.stimulus_type, session.occluder_shape,
            session.random_state) == ("-6", "3", 0, 1, 5)
    for name in ("run", "field", "set_field", "set_fields", "select_type", "select_occluder", "save_left",
                 "save_right", "__setstate__"):
        method = getattr(stereopair.Session, name)
        parameters = list(inspect.signature(method).parameters.values())
        assert [p.kind for p in parameters] == [inspect.Parameter.POSITIONAL_OR_KEYWORD] * len(parameters), name
    assert "run(self, tokens)" in pydoc.render_doc(stereopair.Session.run, renderer=pydoc.plaintext)


class FsEncodes(str):
    """A str whose own encode() names another file."""

    def encode(self, *args, **kwargs):
        return b"elsewhere.bmp"


def test_file_names_are_made_bytes_as_open_makes_them(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    session = stereopair.Session()
    session.save_left(FsEncodes("left.bmp"))
    session.run([FsEncodes("save-right=right.bmp")])
    with open(FsEncodes("opened"), "wb"):
        pass
    assert sorted(p.name for p in tmp_path.iterdir()) == ["left.bmp", "opened", "right.bmp"]


def test_everything_is_documented():
    assert "NumPy" in stereopair.__doc__ and stereopair.ActionError.__doc__
    public = [name for name in dir(stereopair.Session) if not name.startswith("_") or name == "__init__"]
    assert {"run", "field", "set_field", "set_fields", "fields", "select_type", "select_occluder", "stimulus_type",
            "option", "set_option", "options", "set_options",
            "occluder_shape", "draw_julesz", "draw_sparse", "draw_occluder", "draw_all", "random_state", "left",
            "right", "pair", "save_left", "save_right"} <= set(public)
    for name in public:
        assert len(getattr(stereopair.Session, name).__doc__ or "") > 30, name
    assert str(inspect.signature(stereopair.Session.set_field)) == "(self, field, text)"
    page = pydoc.render_doc(stereopair.Session, renderer=pydoc.plaintext)
    assert "set_field(self, field, text)" in page and "save-left=FILE" in page
    assert "image-size" in page and "disparity-split=exact" not in page  # the options, from their table
    assert "A field marked * is read and checked, but its value changes nothing." in page
    for name in stereopair.Session().fields:  # every field's name, in the class's help and in run's token list
        assert f"  {name}  " in page and f"  {name}  " in stereopair.Session.run.__doc__, name


def test_the_guides_field_table_is_the_cores():
    guide = (SOURCE_DIR / "docs" / "python.md").read_text()
    rows = re.findall(r"^\| (\d+) \| `([^`]+)` \| (\S+) \| (.+) \|$", guide, re.M)
    usage = run_process([BATCH, "--help"])
    core = re.findall(r"^ +\d+  (\S+) +Edit(\d+) +'(\S+)' +(.+?)(?: \*)?$", usage, re.M)
    assert len(core) == 14 and [(n, name, text, label) for name, n, text, label in core] == rows
    session = stereopair.Session()
    assert list(session.fields.items()) == [(name, text) for _, name, text, _ in rows]
