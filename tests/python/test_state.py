"""A session's state read back, set in one go, copied and pickled; errors that
say what failed; sessions that were never made."""

import copy
import inspect
import os
import pickle

import numpy as np
import pytest

import stereopair
from conftest import SOURCE_DIR, run_python, visible_state

# The field table's names, in field order: checks outside the repository use them.
NAMES = ["carrier-frequency", "grating-low", "grating-high", "occluder-lightness-low", "occluder-lightness-high",
         "occluder-gray", "envelope-low", "envelope-high", "envelope-frequency", "occluder-top", "occluder-bottom",
         "middle", "disparity", "dot-size"]


def test_every_field_by_its_name_its_number_and_edit_n():
    session = stereopair.Session()
    fields = session.fields
    assert list(fields) == NAMES
    assert list(fields.values()) == [session.field(n) for n in range(1, 15)]
    for number, name in enumerate(NAMES, 1):
        session.set_field(name, f"{name}!")
        assert session.field(number) == session.field(f"Edit{number}") == f"{name}!"
    assert session.fields == {name: f"{name}!" for name in NAMES}
    fields = session.fields
    fields["disparity"] = "99"  # a new dict on every read
    assert session.field("disparity") == "disparity!" and session.fields is not session.fields


def test_set_fields_takes_names_numbers_and_edit_n_and_draws_nothing(batch):
    session = stereopair.Session()
    before = session.left, session.random_state
    session.set_fields({"disparity": "-6", "dot-size": "3", 12: "5", "Edit1": "9", np.int64(6): " 7"})
    assert [session.field(n) for n in (13, 14, 12, 1, 6)] == ["-6", "3", "5", "9", " 7"]
    np.testing.assert_array_equal(session.left, before[0])
    assert session.random_state == before[1]
    session.set_fields({})
    session.draw_all()
    np.testing.assert_array_equal(session.left, batch(["disparity=-6", "dot-size=3", "Edit12=5", "Edit1=9",
                                                        "occluder-gray= 7", "draw-all"]).left)


REFUSED = {
    "not a mapping": ([("disparity", "1")], TypeError, "fields must be a dict (or another mapping) of fields to "
                                                       "texts, not list"),
    "unknown name": ({"disparity": "1", "dotsize": "2"}, ValueError, "there is no field named 'dotsize'"),
    "number 15": ({"disparity": "1", 15: "2"}, ValueError, "there is no field 15; the fields are numbered 1 to 14"),
    "a bool key": ({True: "1"}, TypeError, "not bool"),
    "text a float": ({"disparity": "1", "dot-size": 2.5}, TypeError, "a field's text must be a str or an int, not float"),
    "text None": ({"middle": None}, TypeError, "a field's text must be a str or an int, not NoneType"),
    "a field twice": ({"Edit13": "1", "dot-size": "2", 13: "3"}, ValueError,
                      "field 13 (disparity) is given twice, as 'Edit13' and as 13"),
}


@pytest.mark.parametrize("fields, error, message", REFUSED.values(), ids=REFUSED.keys())
def test_set_fields_checks_everything_before_changing_anything(fields, error, message):
    session = stereopair.Session()
    with pytest.raises(error) as raised:
        session.set_fields(fields)
    assert message in str(raised.value)
    assert session.fields == stereopair.Session().fields


def test_the_selections_read_back_and_setting_them_paints_nothing():
    session = stereopair.Session()
    assert (session.stimulus_type, session.occluder_shape) == (2, 0)
    session.run(["type=0", "occluder=1"])
    assert (session.stimulus_type, session.occluder_shape) == (0, 1)
    session.select_type(1)
    assert session.stimulus_type == 1
    before = visible_state(session)
    session.stimulus_type, session.occluder_shape = np.uint8(2), 0
    assert (session.stimulus_type, session.occluder_shape) == (2, 0)
    assert visible_state(session) == before  # no pixel, no draw
    session.draw_all()  # the next action reads the selection: a dense pair
    reference = stereopair.Session()
    reference.random_state = before[1]
    reference.draw_julesz()
    assert visible_state(session) == visible_state(reference)


# Each action's failure: its kind and its field; its text is the batch tool's.
FAILURES = {
    "a field not a number": (["Edit2=abc", "draw-julesz"], "not-a-number", "grating-low"),
    "read by the occluder": (["occluder-top=x", "draw-occluder"], "not-a-number", "occluder-top"),
    "dot size 0": (["dot-size=0", "draw-all"], "division-by-zero", None),
    "strict refuses a dot size 0": (["checks=strict", "dot-size=0", "draw-all"], "out-of-range", "dot-size"),
}


@pytest.mark.parametrize("tokens, kind, field", FAILURES.values(), ids=FAILURES.keys())
def test_an_action_error_says_its_kind_and_field(batch, tokens, kind, field):
    text = batch(tokens).errors.removesuffix("\n")
    assert text != ""
    with pytest.raises(stereopair.ActionError) as raised:
        stereopair.Session().run(tokens)
    error = raised.value
    assert (error.kind, error.field, str(error)) == (kind, field, text)
    again = pickle.loads(pickle.dumps(error))  # as a worker process hands it back
    assert (type(again), again.kind, again.field, str(again)) == (stereopair.ActionError, kind, field, text)


def test_a_save_that_fails_is_cannot_create(tmp_path):
    with pytest.raises(stereopair.ActionError) as raised:
        stereopair.Session().save_left(tmp_path / "missing" / "L.bmp")
    assert (raised.value.kind, raised.value.field) == ("cannot-create", None)


def a_trial_in_progress():
    session = stereopair.Session()
    session.run(["type=0", "occluder=1", "disparity=-7", "Edit12= 5", "draw-occluder", "state=123456789"])
    return session


def a_trial_with_options():
    session = a_trial_in_progress()
    session.run(["square=plain", "disparity-split=exact", "image-size=200", "checks=strict", "draw-all"])
    return session


DUPLICATES = {"copy": copy.copy, "deepcopy": copy.deepcopy, **{
    f"pickle protocol {p}": (lambda s, p=p: pickle.loads(pickle.dumps(s, protocol=p)))
    for p in range(pickle.HIGHEST_PROTOCOL + 1)}}


@pytest.mark.parametrize("duplicate", DUPLICATES.values(), ids=DUPLICATES.keys())
@pytest.mark.parametrize("trial", [a_trial_in_progress, a_trial_with_options])
def test_copies_and_pickles_are_independent_sessions_that_draw_the_same(duplicate, trial):
    session = trial()
    other = duplicate(session)
    assert type(other) is stereopair.Session and other is not session
    assert visible_state(other) == visible_state(session)
    assert (other.stimulus_type, other.occluder_shape) == (0, 1)
    assert other.__getstate__() == session.__getstate__()  # the painting state too
    for token in ["draw-all", "draw-occluder", "type=2", "draw-sparse"]:
        session.run([token])
        other.run([token])
        assert visible_state(other) == visible_state(session), token
    other.set_field("disparity", "5")
    other.draw_all()
    assert session.field("disparity") == "-7"
    assert visible_state(other) != visible_state(session)


class Trial(stereopair.Session):
    """An experiment's own session, with attributes of its own."""


@pytest.mark.parametrize("duplicate", DUPLICATES.values(), ids=DUPLICATES.keys())
def test_a_subclass_keeps_its_type_and_its_attributes(duplicate):
    session = Trial()
    session.run(["disparity=-3", "draw-all"])
    session.observer, session.answers = "A", [1, 2]
    other = duplicate(session)
    assert type(other) is Trial and visible_state(other) == visible_state(session)
    assert other.__dict__ == {"observer": "A", "answers": [1, 2]} and other.__dict__ is not session.__dict__
    assert (other.answers is session.answers) == (duplicate is copy.copy)  # shallow only for copy.copy
    assert visible_state(duplicate(Trial())) == visible_state(Trial())  # and one with none


def test_a_pickle_keeps_the_start_up_pair_unpainted_again():
    session = stereopair.Session()
    state = session.random_state
    again = pickle.loads(pickle.dumps(session))
    assert again.random_state == state  # not painted a second time
    assert again.__getstate__()["activated"] is True


def test_a_state_from_before_the_options_has_them_at_their_defaults():
    state = a_trial_in_progress().__getstate__()
    # The rds-... options travel apart, under "rds", when any is set.
    assert state.pop("options") == {k: v for k, v in stereopair.Session().options.items() if not k.startswith("rds-")}
    session = stereopair.Session.__new__(stereopair.Session)
    session.__setstate__(state)
    assert visible_state(session) == visible_state(a_trial_in_progress())


def test_the_state_is_plain_values():
    state = a_trial_in_progress().__getstate__()
    assert state["format"] == 1 and list(state["fields"]) == NAMES
    assert (state["stimulus_type"], state["occluder_shape"], state["random_state"]) == (0, 1, 123456789)
    left = state["left"]
    assert len(left["rgb"]) == 300 * 300 * 3
    assert (left["created"], left["pen"], left["pen_color"], left["fill_color"]) == (True, "none", 0, 0)
    np.testing.assert_array_equal(np.frombuffer(left["rgb"], np.uint8).reshape(300, 300, 3),
                                  a_trial_in_progress().left)


class Dropping:
    """A colour whose __index__ takes an entry out of the dict being read."""

    def __init__(self, image, key):
        self.image, self.key = image, key

    def __index__(self):
        self.image.pop(self.key, None)
        return 0


def broken(change):
    state = a_trial_in_progress().__getstate__()
    change(state)
    return state


BAD_STATES = {
    "not a dict": (lambda s: None, [1], TypeError, "a stereopair.Session state must be a dict, not list"),
    "no format": (lambda s: s.pop("format"), None, ValueError, 'state has no "format"'),
    "a later format": (lambda s: s.update(format=2), None, ValueError, "state of format 2 is not one this module"),
    "an unknown entry": (lambda s: s.update(extra=1), None, ValueError, "has an unknown entry 'extra'"),
    "a field missing": (lambda s: s["fields"].pop("middle"), None, ValueError, '["fields"] has no "middle"'),
    "an unknown field": (lambda s: s["fields"].update(middel="0"), None, ValueError, "no field named 'middel'"),
    "a field given twice": (lambda s: s["fields"].update({13: "1"}), None, ValueError, "given twice"),
    "a field's text bytes": (lambda s: s["fields"].update(middle=b"0"), None, TypeError, "must be a str"),
    "type 3": (lambda s: s.update(stimulus_type=3), None, ValueError, 'item 3 of "type" is not 0 to 2'),
    "occluder '1'": (lambda s: s.update(occluder_shape="1"), None, TypeError, "must be an int, not str"),
    "random state 2**32": (lambda s: s.update(random_state=2 ** 32), None, ValueError, "not 4294967296"),
    "activated 1": (lambda s: s.update(activated=1), None, TypeError, '["activated"] must be a bool, not int'),
    "pixels short": (lambda s: s["left"].update(rgb=b"\0" * 10), None, ValueError, "must hold 270000 bytes, not 10"),
    "pixels of another size": (lambda s: s["options"].update({"image-size": 16}), None, ValueError,
                               "must hold 768 bytes, not 270000"),
    "options not a dict": (lambda s: s.update(options=[]), None, TypeError, '["options"] must be a dict, not list'),
    "an unknown option": (lambda s: s["options"].update(size=16), None, ValueError, "no option named 'size'"),
    "an option's value": (lambda s: s["options"].update(square="blue"), None, ValueError, "not 'blue'"),
    "pixels a bytearray": (lambda s: s["right"].update(rgb=bytearray(270000)), None, TypeError, "must be bytes"),
    "image not a dict": (lambda s: s.update(left=b""), None, TypeError, '["left"] must be a dict, not bytes'),
    "pen 'dotted'": (lambda s: s["left"].update(pen="dotted"), None, ValueError, "'solid' or 'none', not 'dotted'"),
    "fill colour -1": (lambda s: s["right"].update(fill_color=-1), None, ValueError, "0 to 4294967295, not -1"),
    "pen colour 1.0": (lambda s: s["right"].update(pen_color=1.0), None, TypeError, "must be an int, not float"),
    "created missing": (lambda s: s["right"].pop("created"), None, ValueError, '["right"] has no "created"'),
    # The pixels are already read when the pen colour is; without them held, they would be read freed.
    "pixels dropped while read": (lambda s: s["left"].update(pen_color=Dropping(s["left"], "rgb")), None, ValueError,
                                  '["left"] changed while it was read'),
    "attributes not a dict": (None, (a_trial_in_progress().__getstate__(), 5), TypeError,
                              "state's attributes must be a dict, not int"),
    "attributes for a Session": (None, (a_trial_in_progress().__getstate__(), {"observer": "A"}), TypeError,
                                 "this stereopair.Session has no __dict__ for the state's attributes"),
    "an image dropped while read": (lambda s: s["right"].update(fill_color=Dropping(s, "left")), None, ValueError,
                                    "state changed while it was read"),
}


@pytest.mark.parametrize("change, replaced, error, message", BAD_STATES.values(), ids=BAD_STATES.keys())
def test_a_state_that_is_not_a_sessions_is_refused(change, replaced, error, message):
    state = replaced if replaced is not None else broken(change)
    session = stereopair.Session.__new__(stereopair.Session)
    with pytest.raises(error) as raised:
        session.__setstate__(state)
    assert message in str(raised.value)
    with pytest.raises(TypeError, match="never made"):  # and it stays unmade
        session.draw_all()


@pytest.mark.parametrize("kind", [stereopair.Session, Trial])
def test_a_made_session_refuses_a_state_and_init_starts_it_afresh(kind):
    session = kind()
    session.run(["type=0", "occluder=1", "disparity=-7", "draw-occluder", "state=123456789"])
    before = session.__getstate__()
    with pytest.raises(TypeError, match="made already"):
        session.__setstate__(stereopair.Session().__getstate__())
    assert session.__getstate__() == before
    session.__init__()
    assert session.__getstate__() == stereopair.Session().__getstate__()  # painting state too
    session.draw_all()
    fresh = stereopair.Session()
    fresh.draw_all()
    assert visible_state(session) == visible_state(fresh)


def call_everything(session):
    """Every method and property of a session, each as a call that would otherwise work."""
    return {
        "run": lambda: session.run(["draw-all"]), "field": lambda: session.field(1),
        "set_field": lambda: session.set_field(1, "2"), "set_fields": lambda: session.set_fields({1: "2"}),
        "fields": lambda: session.fields, "select_type": lambda: session.select_type(0),
        "select_occluder": lambda: session.select_occluder(1), "stimulus_type": lambda: session.stimulus_type,
        "occluder_shape": lambda: session.occluder_shape, "draw_julesz": session.draw_julesz,
        "draw_sparse": session.draw_sparse, "draw_occluder": session.draw_occluder, "draw_all": session.draw_all,
        "random_state": lambda: session.random_state, "set random_state": lambda: setattr(session, "random_state", 1),
        "set stimulus_type": lambda: setattr(session, "stimulus_type", 1),
        "option": lambda: session.option("square"), "set_option": lambda: session.set_option("square", "plain"),
        "options": lambda: session.options, "set_options": lambda: session.set_options({"checks": "strict"}),
        "left": lambda: session.left, "right": lambda: session.right, "pair": lambda: session.pair,
        "save_left": lambda: session.save_left("/nonexistent/L.bmp"),
        "save_right": lambda: session.save_right("/nonexistent/R.bmp"),
        "__repr__": lambda: repr(session), "__getstate__": session.__getstate__,
        "copy": lambda: copy.copy(session), "pickle": lambda: pickle.dumps(session),
        "save_state": session.save_state,
        "draw_rds": session.draw_rds, "luminance_left": lambda: session.luminance_left,
        "luminance_right": lambda: session.luminance_right, "disparity_left": lambda: session.disparity_left,
        "disparity_right": lambda: session.disparity_right,
    }


def test_a_session_never_made_refuses_every_call():
    unmade = stereopair.Session.__new__(stereopair.Session)
    calls = call_everything(unmade)
    # A class method (load_state) makes a session of its own, and needs none.
    public = {name for name in dir(stereopair.Session) if not name.startswith("_")
              and not isinstance(inspect.getattr_static(stereopair.Session, name), classmethod)}
    assert public <= set(calls), public - set(calls)
    for name, call in calls.items():
        with pytest.raises(TypeError, match="this stereopair.Session was never made"):
            call()
    unmade.__init__()  # making it later works
    unmade.draw_all()
    assert unmade.field(1) == "8"


def test_a_method_given_another_object_as_self_refuses_it():
    with pytest.raises(TypeError, match="needs a stereopair.Session, not int"):
        stereopair.Session.draw_all(5)


# Calls that make 4096 x 4096 images (64 MiB each), run in a child whose
# address space has room for at most one more: the call raises MemoryError,
# and the session it was called on is as it was and goes on.
OUT_OF_MEMORY = {
    "set_option": "session.set_option('image-size', 4096)",
    "set_options": "session.set_options({'square': 'plain', 'image-size': 4096})",
    "unpickle a large session": "pickle.loads(large)",
    "copy a large session": "copy.copy(large_session)",
    "setstate of a large state": "stereopair.Session.__new__(stereopair.Session).__setstate__(large_state)",
}


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer reserves its heap up front, out of reach of an address-space limit")
@pytest.mark.parametrize("call", OUT_OF_MEMORY.values(), ids=OUT_OF_MEMORY.keys())
def test_a_call_out_of_memory_raises_memory_error_and_changes_nothing(call):
    run_python(f"""
        import copy, pickle, re, resource
        import stereopair
        def visible_state(s):
            return ([s.field(n) for n in range(1, 15)], s.random_state, s.options, s.left.tobytes(),
                    s.right.tobytes())

        large_session = stereopair.Session()
        large_session.set_option('image-size', 4096)
        large = pickle.dumps(large_session)
        large_state = large_session.__getstate__()
        session = stereopair.Session()
        session.set_field('disparity', '-9')
        session.draw_julesz()
        before = visible_state(session)
        twin = copy.copy(session)

        in_use = int(re.search(r'VmSize:\\s+(\\d+) kB', open('/proc/self/status').read()).group(1)) * 1024
        _, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, (in_use + (96 << 20), hard))
        try:
            {call}
        except MemoryError:
            pass
        else:
            raise AssertionError('no MemoryError')
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (hard, hard))

        assert visible_state(session) == before
        assert session.option('image-size') == 300 and session.left.shape == (300, 300, 3)
        session.draw_julesz()
        twin.draw_julesz()
        assert visible_state(session) == visible_state(twin)
        session.set_option('image-size', 4096)
        assert session.left.shape == session.right.shape == (4096, 4096, 3)
    """, timeout=120)
@pytest.mark.parametrize("data", [bytes, bytearray, memoryview], ids=["bytes", "bytearray", "memoryview"])
def test_a_saved_state_makes_the_same_session_which_goes_on_as_the_original(data):
    original = a_trial_with_options()
    original.set_field("middle", "caf\udcc3 ")  # bytes that are no UTF-8 travel too
    saved = original.save_state()
    assert isinstance(saved, bytes)
    loaded = stereopair.Session.load_state(data(saved))
    assert type(loaded) is stereopair.Session
    assert visible_state(loaded) == visible_state(original)
    assert loaded.__getstate__() == original.__getstate__(), "the same state as pickle holds"
    assert loaded.save_state() == saved
    for session in (original, loaded):
        session.set_field("middle", "0")
        session.run(["checks=window", "draw-sparse", "draw-occluder"])
    assert visible_state(loaded) == visible_state(original)


def test_a_subclass_loads_a_state_as_one_of_its_own_without_its_init():
    class Counted(Trial):
        made = 0

        def __init__(self):
            super().__init__()
            Counted.made += 1

    loaded = Counted.load_state(a_trial_in_progress().save_state())
    assert type(loaded) is Counted and Counted.made == 0
    assert visible_state(loaded) == visible_state(a_trial_in_progress())
    loaded.observer = "A"  # an object of the subclass, with a __dict__ of its own
    assert copy.copy(loaded).observer == "A"


SAVED = a_trial_in_progress().save_state()
BAD_SAVES = {
    "cut short": (SAVED[:-1], ValueError, "the bytes are not a saved stereopair.Session state: it ends early"),
    "a byte more": (SAVED + b"\0", ValueError, "more bytes follow its end"),
    "another file": (b"BM" + SAVED[2:], ValueError, "it does not start as one"),
    "a later format": (SAVED[:16] + b"\2" + SAVED[17:], ValueError,
                       "a stereopair.Session state of format 2 is not one this module reads (it reads format 1)"),
    "a pickle's dict": (a_trial_in_progress().__getstate__(), TypeError,
                        "a saved state must be bytes (or another bytes-like object), not dict"),
    "a str": (SAVED.decode("latin-1"), TypeError, "not str"),
}


@pytest.mark.parametrize("data, error, message", BAD_SAVES.values(), ids=BAD_SAVES.keys())
def test_bytes_that_are_no_saved_state_are_refused(data, error, message):
    with pytest.raises(error) as raised:
        stereopair.Session.load_state(data)
    assert message in str(raised.value)


# Saved by the packages (tests/bindings_common/stored/README): trials stored
# with an experiment's data must load in every later build.
STORED = SOURCE_DIR / "tests" / "bindings_common" / "stored"
STORED_TOKENS = ["image-size=16", "square=plain", "type=0", "occluder=1", "disparity=-3", "dot-size=1", "state=4242",
                 "draw-sparse", "draw-occluder", "middle=5"]


@pytest.mark.parametrize("load", [lambda: pickle.loads((STORED / "trial.pickle").read_bytes()),
                                  lambda: stereopair.Session.load_state((STORED / "trial.state").read_bytes())],
                         ids=["pickle", "saved state"])
def test_a_stored_trial_loads_and_goes_on_as_the_batch_tool_does(load, batch):
    session = load()
    assert session.field("middle") == "5" and session.options["image-size"] == 16
    session.draw_all()
    expected = batch([*STORED_TOKENS, "draw-all"])
    np.testing.assert_array_equal(session.left, expected.left)
    np.testing.assert_array_equal(session.right, expected.right)
