// The package's JavaScript face: Session and ActionError, over the calls of
// stereopair_web.cpp. This runs inside the module's factory, once per
// module, so every module has classes of its own.
//
// Kept to the JavaScript emscripten's optimiser reads: no class fields,
// no private names, no "??" or "?.".
//
// The calls take the caller's values as they are and answer with a result or
// an Error, thrown here: every check, conversion and message is theirs. What
// runs the caller's own code (reading an iterable) is done here, before the
// call.

// The calls, taken off the module once it is up.
var stereopairCore = null;

// Each session's number in the core's table. A deleted session keeps it: the
// table tells a deleted session from something that never was one.
var stereopairHandles = new WeakMap();

// A session dropped without delete() still frees its memory once collected.
var stereopairReclaim = typeof FinalizationRegistry === 'function'
  ? new FinalizationRegistry(function (handle) { stereopairCore.remove(handle); })
  : null;

function stereopairHandle(session) {
  return stereopairHandles.get(session) || 0;
}

function stereopairAnswer(result) {
  if (result instanceof Error) throw result;
  return result;
}

function stereopairMap(session, map, side) {
  return new Float32Array(stereopairAnswer(stereopairCore.rdsMap(stereopairHandle(session), map, side)));
}

// Over the image's own bytes in the module's memory, as a canvas takes them.
function stereopairView(session, side) {
  var bytes = stereopairAnswer(stereopairCore.rgba(stereopairHandle(session), side));
  return new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length);
}

function stereopairCopyTo(session, side, target) {
  target.set(stereopairAnswer(stereopairCore.rgbaFor(stereopairHandle(session), side, target)));
  return target;
}

/**
 * A failing action: its message is the error box's text; kind is
 * "not-a-number", "division-by-zero", "cannot-create", "write-error",
 * "out-of-range" or "not-painted";
 * field is the name of the field at fault (an rds-... option's name for a
 * refused drawRds), else null.
 */
class ActionError extends Error {
  constructor(message, kind, field) {
    super(message);
    this.kind = kind === undefined ? null : kind;
    this.field = field === undefined ? null : field;
  }
}
Object.defineProperty(ActionError.prototype, 'name',
                      {value: 'ActionError', writable: true, enumerable: false, configurable: true});

// Strings to and from UTF-16 units in the module's memory; the core's UTF-8
// is made from them and back by the binding layer's codec.
var stereopairHelpers = {
  ActionError: ActionError,
  units: function (text, view) {
    for (var i = 0; i < view.length; i++) view[i] = text.charCodeAt(i);
  },
  text: function (view) {
    var out = '';
    for (var i = 0; i < view.length; i += 8192) out += String.fromCharCode.apply(null, view.subarray(i, i + 8192));
    return out;
  },
};

var stereopairButtons = {julesz: 0, sparse: 1, occluder: 2, all: 3};

/**
 * The window's state and actions, without the window: fourteen field texts,
 * the "type" and "occluder" selections, the random state, the options and
 * the two N x N images (N is image-size, 300 unless set). A new session
 * starts as the window does, with the start-up pair painted.
 */
class Session {
  constructor() {
    var handle = stereopairAnswer(stereopairCore.create());
    stereopairHandles.set(this, handle);
    if (stereopairReclaim) stereopairReclaim.register(this, handle, this);
  }

  /** Batch tokens, all checked before any runs, then run left to right. */
  run(tokens) {
    var handle = stereopairHandle(this);
    var isList = tokens !== null && tokens !== undefined && typeof tokens !== 'string' &&
                 typeof tokens[Symbol.iterator] === 'function';
    // Reading the list runs the caller's code, which may even delete this session.
    stereopairAnswer(stereopairCore.run(handle, isList ? Array.from(tokens) : tokens, isList));
  }

  field(key) { return stereopairAnswer(stereopairCore.field(stereopairHandle(this), key)); }
  setField(key, text) { stereopairAnswer(stereopairCore.setField(stereopairHandle(this), key, text)); }

  selectType(item) { stereopairAnswer(stereopairCore.selectType(stereopairHandle(this), item)); }
  selectOccluder(item) { stereopairAnswer(stereopairCore.selectOccluder(stereopairHandle(this), item)); }

  drawJulesz() { stereopairAnswer(stereopairCore.press(stereopairHandle(this), stereopairButtons.julesz)); }
  drawSparse() { stereopairAnswer(stereopairCore.press(stereopairHandle(this), stereopairButtons.sparse)); }
  drawOccluder() { stereopairAnswer(stereopairCore.press(stereopairHandle(this), stereopairButtons.occluder)); }
  drawAll() { stereopairAnswer(stereopairCore.press(stereopairHandle(this), stereopairButtons.all)); }
  /** The research random-dot pair from the rds-... options alone. */
  drawRds() { stereopairAnswer(stereopairCore.drawRds(stereopairHandle(this))); }

  // draw-rds's maps, N x N float32 values, rows from the top; each read copies them.
  get luminanceLeft() { return stereopairMap(this, 0, 0); }
  get luminanceRight() { return stereopairMap(this, 0, 1); }
  get disparityLeft() { return stereopairMap(this, 1, 0); }
  get disparityRight() { return stereopairMap(this, 1, 1); }

  saveLeft(name) { stereopairAnswer(stereopairCore.save(stereopairHandle(this), 0, name)); }
  saveRight(name) { stereopairAnswer(stereopairCore.save(stereopairHandle(this), 1, name)); }

  // Setting a selection neither paints nor draws a random number.
  get stimulusType() { return stereopairAnswer(stereopairCore.stimulusType(stereopairHandle(this))); }
  set stimulusType(item) { stereopairAnswer(stereopairCore.setStimulusType(stereopairHandle(this), item)); }
  get occluderShape() { return stereopairAnswer(stereopairCore.occluderShape(stereopairHandle(this))); }
  set occluderShape(item) { stereopairAnswer(stereopairCore.setOccluderShape(stereopairHandle(this), item)); }

  option(name) { return stereopairAnswer(stereopairCore.option(stereopairHandle(this), name)); }
  setOption(name, value) { stereopairAnswer(stereopairCore.setOption(stereopairHandle(this), name, value)); }
  /** A new object on each read, keyed by the options' names. */
  get options() { return stereopairAnswer(stereopairCore.options(stereopairHandle(this))); }

  get width() { return stereopairAnswer(stereopairCore.imageSize(stereopairHandle(this))); }
  get height() { return stereopairAnswer(stereopairCore.imageSize(stereopairHandle(this))); }

  get randomState() { return stereopairAnswer(stereopairCore.randomState(stereopairHandle(this))); }
  set randomState(value) { stereopairAnswer(stereopairCore.setRandomState(stereopairHandle(this), value)); }

  // The core answers with a view of its memory; each read copies it.
  get left() { return new Uint8ClampedArray(stereopairAnswer(stereopairCore.rgba(stereopairHandle(this), 0))); }
  get right() { return new Uint8ClampedArray(stereopairAnswer(stereopairCore.rgba(stereopairHandle(this), 1))); }

  // Into the caller's array (an ImageData's data, say): no new memory on
  // each frame, where a new array of an image's size costs more than painting it.
  copyLeftTo(target) { return stereopairCopyTo(this, 0, target); }
  copyRightTo(target) { return stereopairCopyTo(this, 1, target); }

  /**
   * No copy at all: the image's own RGBA bytes in the module's memory, for
   * new ImageData(view, width) or a texture upload. Painting again rewrites
   * them, so the view shows each new pair. It goes stale, with no error,
   * once image-size is set (by setOption or run) or the session is
   * deleted (the image is then elsewhere), and when the module's memory grows, which any
   * call may do (its length is then 0): take it again after each call, it
   * costs nothing, and never write to it.
   */
  leftView() { return stereopairView(this, 0); }
  rightView() { return stereopairView(this, 1); }

  bmpLeft() { return stereopairAnswer(stereopairCore.bmp(stereopairHandle(this), 0)).slice(); }
  bmpRight() { return stereopairAnswer(stereopairCore.bmp(stereopairHandle(this), 1)).slice(); }

  get saved() { return stereopairAnswer(stereopairCore.saved(stereopairHandle(this))); }

  /** The whole state as bytes, which Session.loadState takes back. */
  saveState() { return stereopairAnswer(stereopairCore.saveState(stereopairHandle(this))).slice(); }

  /** A new session of the state saveState gave, every entry checked first. */
  static loadState(bytes) {
    var handle = stereopairAnswer(stereopairCore.loadState(bytes));
    // A subclass's loadState makes one of its own.
    var kind = typeof this === 'function' && (this === Session || this.prototype instanceof Session) ? this : Session;
    var session = Object.create(kind.prototype);
    stereopairHandles.set(session, handle);
    if (stereopairReclaim) stereopairReclaim.register(session, handle, session);
    return session;
  }

  delete() {
    stereopairAnswer(stereopairCore.remove(stereopairHandle(this)));
    if (stereopairReclaim) stereopairReclaim.unregister(this);
  }
}

Module['Session'] = Session;
Module['ActionError'] = ActionError;
// {whole: false}: the unrounded number, for rds-disparity.
Module['pixelsForArcmin'] = function pixelsForArcmin(arcmin, distanceMm, pitchMm, options) {
  var whole = options === undefined || options === null || options.whole === undefined ? true : options.whole;
  return stereopairAnswer(stereopairCore.pixelsForArcmin(arcmin, distanceMm, pitchMm, whole));
};
Module['arcminForPixels'] = function arcminForPixels(pixels, distanceMm, pitchMm) {
  return stereopairAnswer(stereopairCore.arcminForPixels(pixels, distanceMm, pitchMm));
};

// Once the core is up: its calls are taken off the module, and the field
// table, the option table and the error kinds are read from it.
addOnPostRun(function () {
  var core = {};
  Object.keys(Module).forEach(function (name) {
    var match = /^stereopair([A-Z]\w*)$/.exec(name);
    if (!match) return;
    core[match[1].charAt(0).toLowerCase() + match[1].slice(1)] = Module[name];
    delete Module[name];
  });
  stereopairCore = core;
  core.start(stereopairHelpers);
  var fields = stereopairAnswer(core.fieldTable());
  fields.forEach(Object.freeze);
  Module['fields'] = Object.freeze(fields);
  var options = stereopairAnswer(core.optionTable());
  options.forEach(function (row) { Object.freeze(row.values); Object.freeze(row); });
  Module['optionTable'] = Object.freeze(options);
  Module['errorKinds'] = Object.freeze(stereopairAnswer(core.errorKinds()));
});
