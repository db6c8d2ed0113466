// The package's JavaScript face: Session and ActionError, over the core's
// SessionCore (stereopair_web.cpp). This runs inside the module's factory,
// once per module, so every module has classes of its own.
//
// Kept to the JavaScript emscripten's optimiser reads: no class fields,
// no private names, no "??" or "?.".
//
// Refusals: a value that should be a text (a token, a field's text, a file
// name) and is not a string, or a token list that is not a list, throws
// TypeError. Anything else that is not one of the values a member takes
// throws RangeError, whatever its type: an unknown token or field name, a
// field number, an item or a random state that is not an integer of its
// range, a text that UTF-8 cannot carry, an empty file name or one holding a
// NUL. A failing action throws ActionError. When the module's memory is full,
// any member that needs more throws a plain Error that says to call delete().

var stereopairCore = null;

// A text as the core takes it: UTF-8, one byte per character of the string
// embind passes on. A lone surrogate U+DC80 to U+DCFF stands for the single
// byte 0x80 to 0xFF, as in Python's file names, so bytes that are not UTF-8
// come back as they went; any other lone surrogate has no UTF-8 and is refused.
function stereopairEncode(text) {
  var out = [];
  for (var i = 0; i < text.length; i++) {
    var c = text.charCodeAt(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length) {
      var low = text.charCodeAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i++;
      }
    }
    if (c < 0x80) {
      out.push(c);
    } else if (c < 0x800) {
      out.push(0xC0 | (c >> 6), 0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (c < 0xDC80 || c > 0xDCFF) {
        throw new RangeError('a text cannot hold the lone surrogate \\u' + c.toString(16) + ' at ' + i +
                             ' (UTF-8 has no form for it)');
      }
      out.push(c - 0xDC00);
    } else if (c < 0x10000) {
      out.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F));
    } else {
      out.push(0xF0 | (c >> 18), 0x80 | ((c >> 12) & 0x3F), 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F));
    }
  }
  var bytes = '';
  for (var j = 0; j < out.length; j += 4096) bytes += String.fromCharCode.apply(null, out.slice(j, j + 4096));
  return bytes;
}

// The core's bytes as a string: well-formed UTF-8 as its characters, every
// other byte as the lone surrogate that stands for it.
function stereopairDecode(bytes) {
  var out = '';
  var at = 0;
  var n = bytes.length;
  function b(k) { return bytes.charCodeAt(k); }
  function cont(k) { return k < n && (b(k) & 0xC0) === 0x80; }
  while (at < n) {
    var lead = b(at);
    var code = -1;
    var length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF && cont(at + 1)) {
      code = ((lead & 0x1F) << 6) | (b(at + 1) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && cont(at + 1) && cont(at + 2)) {
      code = ((lead & 0x0F) << 12) | ((b(at + 1) & 0x3F) << 6) | (b(at + 2) & 0x3F);
      length = 3;
      if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) code = -1;
    } else if (lead >= 0xF0 && lead <= 0xF4 && cont(at + 1) && cont(at + 2) && cont(at + 3)) {
      code = ((lead & 0x07) << 18) | ((b(at + 1) & 0x3F) << 12) | ((b(at + 2) & 0x3F) << 6) | (b(at + 3) & 0x3F);
      length = 4;
      if (code < 0x10000 || code > 0x10FFFF) code = -1;
    }
    if (code < 0) {
      out += String.fromCharCode(0xDC00 + lead);
      at += 1;
    } else {
      out += String.fromCodePoint(code);
      at += length;
    }
  }
  return out;
}

// The core's bytes, handed over as a view of its memory, as a string of one
// character per byte; copied before anything else can move that memory.
function stereopairBytes(view) {
  var out = '';
  for (var i = 0; i < view.length; i += 8192) out += String.fromCharCode.apply(null, view.subarray(i, i + 8192));
  return out;
}

// The module's memory is full: a plain Error that says what frees it.
var stereopairOutOfMemory =
  'the stereopair module is out of memory: call delete() on every session that is no longer needed. ' +
  'A session dropped without delete() is freed only once garbage-collected, which code that runs without ' +
  'a break (a loop making sessions) never lets happen';

function stereopairMemoryFull() {
  return new Error(stereopairOutOfMemory);
}

// A text the core handed over, or the out-of-memory Error when it could not.
function stereopairCoreText(view) {
  if (view === null) throw stereopairMemoryFull();
  return stereopairDecode(stereopairBytes(view));
}

// A value as a message quotes it.
function stereopairShown(value) {
  if (typeof value === 'string') return JSON.stringify(value);
  if (typeof value === 'bigint') return String(value) + 'n';
  if (typeof value === 'function') return 'a function';
  if (Array.isArray(value)) return 'an array';
  if (value !== null && typeof value === 'object') return 'an object';
  return String(value);
}

// What a value is, for a TypeError's message.
function stereopairKind(value) {
  if (value === null) return 'null';
  if (value === undefined) return 'undefined';
  if (Array.isArray(value)) return 'an array';
  var type = typeof value;
  return (/^[aeiou]/.test(type) ? 'an ' : 'a ') + type;
}

function stereopairText(value, what) {
  if (typeof value !== 'string') throw new TypeError(what + ' must be a string, not ' + stereopairKind(value));
  return stereopairEncode(value);
}

// A message the core wrote, with `shown` quoted in it.
function stereopairMessage(make, value) {
  return stereopairDecode(make(stereopairEncode(stereopairShown(value))));
}

var stereopairFieldNames = [];

// A field by its table name, "EditN" or its number 1 to 14.
function stereopairFieldNumber(key) {
  var Core = stereopairCore;
  if (typeof key === 'string') {
    var byName = Core.fieldByName(stereopairEncode(key));
    if (byName) return byName;
    throw new RangeError(stereopairMessage(Core.unknownFieldNameMessage, key));
  }
  var byNumber = typeof key === 'number' ? Core.fieldByNumber(key) : 0;
  if (byNumber) return byNumber;
  throw new RangeError(stereopairMessage(Core.fieldNumberOutOfRangeMessage, key));
}

var stereopairNoFileName = 'a file name must not be empty';
var stereopairNulInFileName = 'a file name must not hold a NUL character';

/**
 * A failing action: its message is the error box's text; kind is
 * "not-a-number", "division-by-zero", "cannot-create" or "write-error";
 * field is the name of the field whose text is not a number, else null.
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

function stereopairFailure(core) {
  var kind = core.errorKind();
  if (kind === 'out-of-memory') return stereopairMemoryFull();
  var text = stereopairCoreText(core.errorText());
  if (kind === '') return new Error('the action stopped inside the package: ' + text);
  var field = core.errorField();
  return new ActionError(text, kind, field ? stereopairFieldNames[field - 1] : null);
}

// Each session's core, or null once deleted.
var stereopairCores = new WeakMap();
var stereopairSaved = new WeakMap();
// A session dropped without delete() still frees its memory once collected.
var stereopairReclaim = typeof FinalizationRegistry === 'function'
  ? new FinalizationRegistry(function (core) { core.delete(); })
  : null;

function stereopairCoreOf(session) {
  var core = stereopairCores.get(session);
  if (core) return core;
  throw new TypeError(core === null ? 'this session has been deleted' : 'not a stereopair Session');
}

// The saves the core kept since the last look, into the session's map: the
// latest under each name, the names in the order of their latest save.
function stereopairCollectSaves(session, core) {
  var saved = stereopairSaved.get(session);
  var count = core.saveCount();
  for (var i = 0; i < count; i++) {
    var name = stereopairCoreText(core.saveName(i));
    var bytes = core.saveBytes(i).slice();
    saved.delete(name);
    saved.set(name, bytes);
  }
  core.clearSaves();
}

function stereopairAct(session, core, ok) {
  stereopairCollectSaves(session, core);
  if (!ok) throw stereopairFailure(core);
}

function stereopairPixels(core, side) {
  return new Uint8ClampedArray(core.rgba(side));
}

function stereopairBmp(core, side) {
  var bytes = core.bmp(side);
  if (bytes === null) throw stereopairMemoryFull();
  return bytes.slice();
}

function stereopairSave(session, side, name) {
  var core = stereopairCoreOf(session);
  var bytes = stereopairText(name, 'a file name');
  if (bytes === '') throw new RangeError(stereopairNoFileName);
  if (bytes.indexOf('\0') >= 0) throw new RangeError(stereopairNulInFileName);
  stereopairAct(session, core, core.save(side, bytes));
}

/**
 * The window's state and actions, without the window: fourteen field texts,
 * the "type" and "occluder" selections, the random state and the two
 * 300 x 300 images. A new session starts as the window does, with the
 * start-up pair painted.
 */
class Session {
  constructor() {
    var core = stereopairCore.create();
    if (core === null) throw stereopairMemoryFull();
    stereopairCores.set(this, core);
    stereopairSaved.set(this, new Map());
    if (stereopairReclaim) stereopairReclaim.register(this, core, this);
  }

  /** Batch tokens, all checked before any runs, then run left to right. */
  run(tokens) {
    var core = stereopairCoreOf(this);
    if (tokens === null || tokens === undefined || typeof tokens === 'string' ||
        typeof tokens[Symbol.iterator] !== 'function') {
      throw new TypeError('run takes a list of tokens, not ' + stereopairKind(tokens) + "; write run(['draw-all'])");
    }
    var list = Array.from(tokens);
    // The iteration ran the caller's code, which may have deleted this session.
    core = stereopairCoreOf(this);
    core.clearQueue();
    try {
      for (var i = 0; i < list.length; i++) {
        var token = stereopairText(list[i], 'a token');
        var queued = core.queue(token);
        if (queued === 2) throw new RangeError(stereopairNulInFileName + ', as in ' + stereopairShown(list[i]));
        if (queued === 3) throw stereopairMemoryFull();
        if (queued !== 1) {
          throw new RangeError('cannot use the token ' + stereopairShown(list[i]) +
                               ' (the tokens are NAME=TEXT for a field, type=N, occluder=N, draw-julesz, ' +
                               'draw-sparse, draw-occluder, draw-all, save-left=FILE, save-right=FILE, state=N)');
        }
      }
    } catch (e) {
      core.clearQueue();
      throw e;
    }
    stereopairAct(this, core, core.runQueue());
  }

  field(key) {
    var core = stereopairCoreOf(this);
    return stereopairCoreText(core.field(stereopairFieldNumber(key)));
  }

  setField(key, text) {
    var core = stereopairCoreOf(this);
    var number = stereopairFieldNumber(key);
    if (!core.setField(number, stereopairText(text, "a field's text"))) throw stereopairMemoryFull();
  }

  selectType(item) {
    var core = stereopairCoreOf(this);
    var n = stereopairCore.typeItem(typeof item === 'number' ? item : NaN);
    if (n < 0) throw new RangeError(stereopairMessage(stereopairCore.typeItemMessage, item));
    stereopairAct(this, core, core.selectType(n));
  }

  selectOccluder(item) {
    var core = stereopairCoreOf(this);
    var n = stereopairCore.occluderItem(typeof item === 'number' ? item : NaN);
    if (n < 0) throw new RangeError(stereopairMessage(stereopairCore.occluderItemMessage, item));
    stereopairAct(this, core, core.selectOccluder(n));
  }

  drawJulesz() { var core = stereopairCoreOf(this); stereopairAct(this, core, core.drawJulesz()); }
  drawSparse() { var core = stereopairCoreOf(this); stereopairAct(this, core, core.drawSparse()); }
  drawOccluder() { var core = stereopairCoreOf(this); stereopairAct(this, core, core.drawOccluder()); }
  drawAll() { var core = stereopairCoreOf(this); stereopairAct(this, core, core.drawAll()); }

  saveLeft(name) { stereopairSave(this, 0, name); }
  saveRight(name) { stereopairSave(this, 1, name); }

  get stimulusType() { return stereopairCoreOf(this).stimulusType(); }
  get occluderShape() { return stereopairCoreOf(this).occluderShape(); }

  get randomState() { return stereopairCoreOf(this).randomState(); }
  set randomState(value) {
    var core = stereopairCoreOf(this);
    if (typeof value !== 'number' || !stereopairCore.isRandomState(value)) {
      throw new RangeError(stereopairMessage(stereopairCore.randomStateOutOfRangeMessage, value));
    }
    core.setRandomState(value);
  }

  get left() { return stereopairPixels(stereopairCoreOf(this), 0); }
  get right() { return stereopairPixels(stereopairCoreOf(this), 1); }

  bmpLeft() { return stereopairBmp(stereopairCoreOf(this), 0); }
  bmpRight() { return stereopairBmp(stereopairCoreOf(this), 1); }

  get saved() {
    stereopairCoreOf(this);
    return stereopairSaved.get(this);
  }

  delete() {
    var core = stereopairCoreOf(this);
    stereopairCores.set(this, null);
    stereopairSaved.delete(this);
    if (stereopairReclaim) stereopairReclaim.unregister(this);
    core.delete();
  }
}

Module['Session'] = Session;
Module['ActionError'] = ActionError;

// Once the core is up: its class is taken off the module, and the field
// table and the error kinds are read from it.
addOnPostRun(function () {
  var Core = stereopairCore = Module['SessionCore'];
  delete Module['SessionCore'];
  var fields = [];
  for (var number = 1; number <= Core.fieldCount(); number++) {
    var name = stereopairDecode(Core.fieldName(number));
    stereopairFieldNames.push(name);
    fields.push(Object.freeze({number: number, name: name, defaultText: stereopairDecode(Core.defaultFieldText(number))}));
  }
  Module['fields'] = Object.freeze(fields);
  Module['errorKinds'] = Object.freeze(Core.errorKindNames());
});
