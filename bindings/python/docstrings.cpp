/*
 * Supplies the text Python's help() shows for the module, its exception, its functions and the
 * Session class. Most texts are constants that the module's start-up code hands to pybind11, to
 * the exception or to a PyMethodDef. SessionDoc and RunDoc are functions instead, because they
 * join fixed prose to lists fetched at run time from session/texts.h. Texts of callables open with
 * a signature, a line of two dashes and a blank line, which Python splits off as the signature;
 * texts of properties have no such block.
 */
#include "docstrings.h"

#include "session/texts.h"

namespace stereopair::python {

extern const char* const kModuleDoc = R"doc(Stereo stimulus pairs as NumPy arrays.

A Session is the window's state in the experiment's own process: fourteen
field texts, the "type" and "occluder" selections, the random state and the
two images, 300 x 300 unless the image-size option says otherwise. Its actions paint exactly the pixels the window and
stereopair-batch paint for the same steps, from the same random source, and
fail with the same messages (ActionError).

    import stereopair
    s = stereopair.Session()            # start-up pair painted, as the window
    s.set_field("disparity", "-6")
    s.draw_all()
    left, right = s.left, s.right       # (300, 300, 3) uint8 RGB arrays
)doc";

// Translate in module.cpp fills in the attributes described here: kind is copied from the failure,
// and field becomes None when the failure's field is an empty string. The class itself also
// carries None for both, so an ActionError raised by Python code has them too.
extern const char* const kActionErrorDoc =
    "An action failed: a field that is not an integer, a dot size of 0, a file that\n"
    "cannot be created or written, or (with checks=strict) a value that cannot make\n"
    "a proper stimulus, or options draw_rds cannot paint, or draw_rds's maps read\n"
    "after another painter. str(error) is the error box's text. kind says which it\n"
    "was (\"not-a-number\", \"division-by-zero\", \"cannot-create\", \"write-error\",\n"
    "\"out-of-range\", \"not-painted\"); field names the field it is about (for\n"
    "draw_rds, the rds-... option), else it is None.\n"
    "What the action painted before it failed stays, and the session stays usable.";

// The sum is a std::string because each literal is added to a string and not to another literal.
// The result is a temporary at the call, so its c_str() is good only until that full expression
// ends; DefineSession uses it within one.
std::string SessionDoc() {
    return R"doc(The window's state and actions, without the window.

A new session starts as the window does: every field at its default, the
"type" group at item 2 ("capture (Julesz)"), the "occluder" group at item 0
("rectangle"), random state 0, every option at its default, and the
start-up dense pair painted.

Every action reads the fields as they are when it starts. An action that
fails raises ActionError; what it painted before the failure stays, as in the
window, and the session stays usable. An argument that cannot be used raises
TypeError (of the wrong type) or ValueError (of the wrong value), and
nothing changes.

Fields are named by number (1 to 14), as "Edit1" to "Edit14", or by name:
)doc" + FieldTableText("  ") +
           R"doc(
Options, which the window leaves at their defaults (option, set_option,
options, set_options):
)doc" + OptionListText("  ") +
           R"doc(
A session may be used from several threads: each call is done whole before
another starts (pair reads both images of one moment), and painting, saving,
run, copying and making a session let other threads (and other sessions) run
meanwhile. A forked child may use the sessions it inherits. copy.copy,
copy.deepcopy and pickle give an independent session with the same fields,
selections, options, images and random state; a subclass's copy keeps its
attributes.)doc";
}

// The signature block has to stay ahead of the generated lists, or Python finds no signature for
// run. The options get four spaces where tokens and fields get two, which sets them beneath the
// token list they follow.
std::string RunDoc() {
    return R"doc(run(self, tokens)
--

Run batch tokens from left to right, as stereopair-batch does.

tokens is a list (or any iterable) of str:
)doc" + TokenListText("  ") + OptionListText("    ") +
           R"doc(
The fields' names:
)doc" + FieldTableText("  ") +
           R"doc(
Every token is checked before any runs: one that cannot be used raises
ValueError and nothing runs. Then they run in order, with no other thread's
call between them; the first action that fails raises ActionError, the
tokens before it keep their effect and the ones after it do not run. On the
main thread, signal handlers run between tokens, so Ctrl-C raises
KeyboardInterrupt there, ending the run in the same way.)doc";
}

// Python recognises a signature only when the text begins with the callable's own name and an
// opening parenthesis. If the method were renamed in DefineSession and not here, help() would show
// the signature and dashes as ordinary text.
extern const char* const kFieldDoc = R"doc(field(self, field)
--

The text of a field, by number (1-14), name (e.g. "disparity") or "EditN".)doc";

extern const char* const kSetFieldDoc = R"doc(set_field(self, field, text)
--

Set a field's text: a str, taken as given (spaces included), or an int,
written as its decimal text (-6 as "-6"). An int outside 32 bits raises
ValueError; a bool, a float or anything else raises TypeError. Nothing is
drawn; the next action reads it. field is a number (1-14), a name (e.g.
"disparity"; help(stereopair.Session) lists them) or "EditN".)doc";

// One field has several names, so {14: "3", "Edit14": "4"} gives the same field twice and is
// refused. SetFields keeps the promise of no partial change by converting the whole mapping before
// it enters the session.
extern const char* const kSetFieldsDoc = R"doc(set_fields(self, fields)
--

Set several fields at once: fields maps fields (number, name or "EditN", as
set_field takes them) to texts or ints, e.g. {"disparity": -6, 14: "3"}. Every key
and text is checked first: one that cannot be used (or a field given twice)
raises, and no field changes.)doc";

extern const char* const kSelectTypeDoc = R"doc(select_type(self, item)
--

Select item 0-2 of "type": 0 "phantom (sparse)", 1 "capture (sparse)",
2 "capture (Julesz)". When the selection moves, the stereogram of the new
type is drawn; selecting the item already selected does nothing.)doc";

// With item 2 of "type" selected, moving from 0 to 1 repaints that stereogram; the diamond appears
// only once draw_occluder is called.
extern const char* const kSelectOccluderDoc = R"doc(select_occluder(self, item)
--

Select item 0-1 of "occluder": 0 "rectangle", 1 "diamond". When the
selection moves, the stereogram of the selected type is redrawn (not the
occluder), as in the window; selecting the item already selected does
nothing.)doc";

extern const char* const kDrawJuleszDoc = R"doc(draw_julesz(self)
--

Press "draw Julesz": paint a dense random-dot pair.)doc";

extern const char* const kDrawSparseDoc = R"doc(draw_sparse(self)
--

Press "draw sparse": paint a sparse jittered-dot pair of the selected type.)doc";

extern const char* const kDrawOccluderDoc = R"doc(draw_occluder(self)
--

Press "draw occluder": paint the selected occluder over both images.)doc";

extern const char* const kDrawAllDoc = R"doc(draw_all(self)
--

Press "draw all": redraw the stereogram of the selected type.)doc";

// The extension does not choose the format: "left.png" still receives BMP bytes. At 300 x 300 the
// pixels alone take 300 * 300 * 4 = 360000 bytes.
extern const char* const kSaveLeftDoc = R"doc(save_left(self, file_name)
--

Write the left image as a 32-bit BMP file, whatever the name says: the same
bytes, written as safely, as the window's save. file_name is a str, bytes or
os.PathLike, used as open() uses it. A file that cannot be created or
written raises ActionError.)doc";

extern const char* const kSaveRightDoc = R"doc(save_right(self, file_name)
--

Write the right image as a 32-bit BMP file, whatever the name says: the same
bytes, written as safely, as the window's save. file_name is a str, bytes or
os.PathLike, used as open() uses it. A file that cannot be created or
written raises ActionError.)doc";

// A property is not called, so its text needs no signature block and can be ordinary literals.
// Neighbouring literals join with nothing between them, so each line but the last must end in its
// own newline.
extern const char* const kFieldsDoc =
    "All fourteen field texts as a new dict {name: text}, in field order, by the\n"
    "names help(stereopair.Session) lists. Changing the dict changes nothing else.";

extern const char* const kStimulusTypeDoc =
    "The selected item of \"type\", an int 0-2. Setting it changes the selection\n"
    "alone: nothing is painted and no random number is drawn (select_type is the\n"
    "window's click, which redraws).";

extern const char* const kOccluderShapeDoc =
    "The selected item of \"occluder\", an int 0-1. Setting it changes the selection\n"
    "alone: nothing is painted and no random number is drawn (select_occluder is\n"
    "the window's click, which redraws).";

// A double holds every whole number only up to 2**53 = 9007199254740992; one more would come back
// as 2**53. An int result keeps the seed, frame and lifetime exact beyond that.
extern const char* const kOptionDoc = R"doc(option(self, name)
--

An option's value by its name: a str for square, disparity-split and
checks, an int for image-size. Of the rds-... options, an int for rds-seed,
rds-frame and rds-lifetime (exact, above 2**53 too), a str for named values
and "auto", a float for the other numbers.)doc";

extern const char* const kSetOptionDoc = R"doc(set_option(self, name, value)
--

Set an option (help(stereopair.Session) lists them): square,
disparity-split and checks take a str, image-size an int (or its decimal
str). A new image size makes both images new and white at that size;
fields, selections and the random state stay. Nothing else is drawn.
The rds-... options (docs/rds.md) take an int, a float or the text a token
writes ("0.05", "lattice", "18446744073709551615"); lengths are image
pixels and may have fractions. A value out of range raises ValueError
with the reason ("rds-density is a number over 0 up to 1, not '2'").)doc";

extern const char* const kSetOptionsDoc = R"doc(set_options(self, options)
--

Set several options at once: options maps names to values as set_option
takes them, e.g. {"square": "plain", "disparity-split": "exact"}. Every
entry is checked first: one that cannot be used raises, and no option
changes.)doc";

extern const char* const kOptionsDoc =
    "Every option as a new dict {name: value}, in the table's order, image-size as\n"
    "an int, then the rds-... options as option() gives them. Changing the dict\n"
    "changes nothing else.";

extern const char* const kDrawRdsDoc = R"doc(draw_rds(self)
--

Paint the research random-dot pair from the rds-... options alone
(docs/rds.md): no field is read, no random number drawn, the selections
stay. Options that cannot make a proper pair raise ActionError of kind
"out-of-range" whose field is the option's name, and nothing changes.)doc";

// Both arguments must be string literals, because the compiler joins them with the fixed pieces
// beside them. With "disparity" and "left" the text would open "The disparity of the left image
// draw_rds painted last". Commas and semicolons inside the quotes do not split the arguments.
#define STEREOPAIR_RDS_MAP_DOC(what, eye)                                                               \
    "The " what " of the " eye " image draw_rds painted last, as a new (N, N) float32\n"              \
    "array, rows from the top. Raises ActionError (kind \"not-painted\") when the\n"                 \
    "images are not that pair (another painter, a new image size since)."
extern const char* const kLuminanceLeftDoc = STEREOPAIR_RDS_MAP_DOC("luminance in linear light, before gamma,", "left");
extern const char* const kLuminanceRightDoc = STEREOPAIR_RDS_MAP_DOC("luminance in linear light, before gamma,", "right");
// NaN is unequal even to itself, so a reader of this array has to find such points with
// numpy.isnan and not by comparison.
extern const char* const kDisparityLeftDoc =
    STEREOPAIR_RDS_MAP_DOC("ground-truth disparity (px; NaN where the other eye does not see the point)", "left");
extern const char* const kDisparityRightDoc =
    STEREOPAIR_RDS_MAP_DOC("ground-truth disparity (px; NaN where the other eye does not see the point)", "right");
#undef STEREOPAIR_RDS_MAP_DOC

// Dividing by 120 turns minutes into degrees and halves the angle in one step. For 10 arcmin at
// 600 mm with 0.25 mm pixels, 2 * 600 * tan(0.0833 degrees) is 1.745 mm, or 6.98 pixels:
// whole=True gives 7, whole=False about 6.98. At 0.5 arcmin the value is 0.35 and rounds to 0.
extern const char* const kPixelsForArcminDoc = R"doc(pixels_for_arcmin(arcmin, distance_mm, pitch_mm, *, whole=True)
--

The whole pixels that show a disparity of arcmin minutes of arc, on a
display seen from distance_mm with pixels pitch_mm wide:
2 * distance * tan(arcmin / 120 degrees) / pitch, rounded to the nearest
int, halves away from zero; with whole=False the same number unrounded, a
float, as rds-disparity takes it. The rounded form gives 0, without a
warning, for a request under half a pixel. A distance or pitch that is not
positive and finite, or a result outside 32 bits, raises ValueError.)doc";

// This turns the formula around: 7 pixels of 0.25 mm seen from 600 mm show about 10.03 arcmin, not
// the 10 first asked for.
extern const char* const kArcminForPixelsDoc = R"doc(arcmin_for_pixels(pixels, distance_mm, pitch_mm)
--

The disparity in minutes of arc that pixels whole pixels show, unrounded:
what a trial that asked for arcmin shows once rounded to pixels. A distance
or pitch that is not positive and finite raises ValueError.)doc";

// The upper limit is 2**32 - 1, the largest std::uint32_t, which is the type the setter passes on.
// Repeating a picture also needs the same fields, selections and options.
extern const char* const kRandomStateDoc =
    "The random state, an int 0 ... 4294967295. Every draw advances it; setting it\n"
    "makes the next actions repeat the pictures that followed that state.";

// At the default size each read copies 300 * 300 * 3 = 270000 bytes, so a loop over pixels should
// keep the array in a variable.
extern const char* const kLeftDoc =
    "A new numpy.ndarray of shape (N, N, 3), N the image-size option (300 unless\n"
    "set), dtype uint8, holding the left image\n"
    "as RGB, row 0 at the top. Each read makes a fresh copy; changing it changes\n"
    "nothing else. Another thread's action never shows half done in it.";

extern const char* const kRightDoc =
    "A new numpy.ndarray of shape (N, N, 3), N the image-size option (300 unless\n"
    "set), dtype uint8, holding the right image as RGB, row 0 at the top. Each read makes a fresh copy; changing it\n"
    "changes nothing else. Another thread's action never shows half done in it.";

// Reading left and then right enters the session twice, and a drawing between the two reads would
// leave images of different stimuli.
extern const char* const kPairDoc =
    "Both images of the same moment, as a tuple (left, right) of new arrays like\n"
    "those of left and right: read together, so that no action of another thread\n"
    "falls between them.";

extern const char* const kInitDoc = R"doc(__init__(self)
--

A session as the window starts, start-up pair painted. Called again on a
session, it starts that session afresh, as a new one: default fields and
selections, random state 0, the start-up pair painted again.)doc";

extern const char* const kSaveStateDoc = R"doc(save_state(self)
--

The whole state (fields, selections, random state, options, both images
and how they are painted) as bytes, for Session.load_state: the same bytes
Octave's s.saveState() and the browser package's saveState() give, which
their loadState take, so a session can move between them. pickle keeps
its own form.)doc";

// This definition and the next need no extern, because docstrings.h has already declared both
// names with it. Without that include, a const at namespace scope would be local to this file and
// the module would not link.
const char* const kLoadStateDoc = R"doc(load_state(cls, data)
--

A new session (of the class it is called on) with the state save_state,
Octave's or the browser's saveState gave; data is bytes or another
bytes-like object. Every entry is checked first: bytes that are not a whole
saved state, or hold a value no session could have, raise ValueError, and
no session is made. As with pickle, the class's __init__ is not called.)doc";

// A plain Session has no attributes of its own and gives the dict alone; a subclass's object with
// label set to "a" gives (state, {"label": "a"}).
const char* const kReduceDoc = R"doc(__reduce__(self)
--

How pickle and copy make the session again: a new object of the same class
given the state __getstate__ gives, paired with the object's own attributes
(state, __dict__) when it has any, as a subclass's object may.)doc";

extern const char* const kSetStateDoc = R"doc(__setstate__(self, state)
--

Make a new session from a state, as copy and pickle do: the dict
__getstate__ gives, or that dict and a dict of attributes (state, __dict__)
as __reduce__ pairs them. Every entry is checked. The dict holds "format"
(1), "fields" (as the fields property), "stimulus_type", "occluder_shape",
"random_state", "activated", "options" (as the options property; a state
without it has every option at its default), and "left" and "right", each
image's RGB bytes with its painting state. A session already made refuses a state
(TypeError).)doc";

}  // namespace stereopair::python
