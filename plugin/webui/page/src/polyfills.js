// Features older WebKit web views lack, each installed only when missing:
// Object.entries, Object.values, Array.prototype.includes, flat and flatMap.
(function () {
  'use strict';

  function define(target, name, fn) {
    if (typeof target[name] === 'function') return;
    Object.defineProperty(target, name, { value: fn, configurable: true, writable: true });
  }

  define(Object, 'entries', function (obj) {
    return Object.keys(obj).map(function (key) { return [key, obj[key]]; });
  });

  define(Object, 'values', function (obj) {
    return Object.keys(obj).map(function (key) { return obj[key]; });
  });

  define(Array.prototype, 'includes', function (search, fromIndex) {
    var length = this.length >>> 0;
    var start = Number(fromIndex) || 0;
    if (start < 0) start = Math.max(length + start, 0);
    for (var i = start; i < length; ++i) {
      if (this[i] === search) return true;
    }
    return false;
  });

  function flatten(source, depth, out) {
    for (var i = 0; i < source.length; ++i) {
      if (!(i in source)) continue;
      var item = source[i];
      if (depth > 0 && Array.isArray(item)) flatten(item, depth - 1, out);
      else out.push(item);
    }
    return out;
  }

  define(Array.prototype, 'flat', function (depth) {
    var d = depth === undefined ? 1 : Number(depth);
    return flatten(this, isNaN(d) ? 0 : d, []);
  });

  define(Array.prototype, 'flatMap', function (callback, thisArg) {
    return flatten(Array.prototype.map.call(this, callback, thisArg), 1, []);
  });
})();
