// The page's keys, for the player and the compare page alike: which keys a control keeps,
// and the codes a key gives the program, as the window maps them. Loaded as a plain script
// (window.mode13Keys) or by require().
'use strict';

(function(root) {
  // Printable characters as themselves, Ctrl+letter 1..26, the editing keys plain or
  // extended (0, scan code). F9/F10, F11 while paused, F12, Pause and Alt+Enter are the
  // host's (PAGE_KEYS).
  var EXTENDED = {
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79, ArrowDown: 80,
    PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F11: 133,
  };
  var PLAIN = {Enter: 13, Escape: 27, Backspace: 8};
  var PAGE_KEYS = ['Pause', 'F9', 'F10', 'F11', 'F12'];

  // The codes key e ({key, code, ctrlKey, altKey, metaKey}) gives the program, or null.
  function codesFor(e) {
    if (PLAIN[e.key] !== undefined) return [PLAIN[e.key]];
    if (EXTENDED[e.key] !== undefined) return [0, EXTENDED[e.key]];
    if (e.ctrlKey && !e.altKey && /^Key[A-Z]$/.test(e.code || '')) return [e.code.charCodeAt(3) - 64];
    if (!e.ctrlKey && !e.altKey && !e.metaKey && e.key && e.key.length === 1) {
      var c = e.key.charCodeAt(0);
      if (c >= 32 && c <= 126) return [c];
    }
    return null;
  }

  // A control keeps only the keys that work it: Tab, Enter and Space on a button (or a
  // link, a checkbox, a summary), the arrows, Home and End on a slider, and the typing
  // keys in a field. Every other key is the program's or the page's own, whichever control
  // was clicked last; the picture (a canvas) keeps none.
  var KEEPS = {
    button: ['Tab', 'Enter', ' '],
    slider: ['Tab', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End'],
  };
  function controlKeeps(target, e) {
    if (e.key === 'Tab') return true;
    if (!target || !target.closest || target.matches('canvas')) return false;
    if (target.matches('input[type=range]')) return KEEPS.slider.indexOf(e.key) >= 0;
    if (target.matches('input:not([type=checkbox]):not([type=radio]):not([type=file]), textarea, select, [contenteditable]'))
      return PAGE_KEYS.indexOf(e.key) < 0;
    if (target.closest('button, input, a, summary, [tabindex]')) return KEEPS.button.indexOf(e.key) >= 0;
    return false;
  }

  var api = {codesFor: codesFor, controlKeeps: controlKeeps, PAGE_KEYS: PAGE_KEYS};
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.mode13Keys = api;
})(this);
