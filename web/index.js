// The index: every program with its preview (its last frame after a short headless run, made
// by the build) and its summary, and the groups worth watching side by side; all from
// programs.json.
'use strict';

(function() {
  var $ = function(id) { return document.getElementById(id); };
  function element(tag, attributes, text) {
    var e = document.createElement(tag);
    Object.keys(attributes).forEach(function(k) { e.setAttribute(k, attributes[k]); });
    if (text) e.textContent = text;
    return e;
  }
  // A list that cannot be had is said in one line at the top; opened from disk, the line
  // that offline.js puts there says why already.
  function failed(why) {
    if (location.protocol === 'file:') return;
    var p = element('p', {id: 'unlisted', class: 'error'}, 'The list of programs could not be loaded (' + why + '): reload the page.');
    document.body.insertBefore(p, document.body.firstChild);
  }
  fetch('programs.json').then(function(r) {
    if (!r.ok) throw new Error('programs.json answered ' + r.status);
    return r.json();
  }).then(function(registry) {
    registry.programs.forEach(function(p) {
      var a = element('a', {href: 'play.html?program=' + encodeURIComponent(p.name)});
      a.appendChild(element('img', {src: 'previews/' + p.name + '.png', alt: p.name + ': ' + p.summary,
        width: '320', height: '240', loading: 'lazy'}));
      a.appendChild(element('span', {class: 'name'}, p.name));
      var li = element('li', {});
      li.appendChild(a);
      li.appendChild(element('div', {class: 'small'}, p.summary));
      $('programs').appendChild(li);
    });
    registry.groups.forEach(function(g) {
      var li = element('li', {});
      li.appendChild(element('a', {href: 'compare.html?programs=' + g.programs.join(',')}, g.programs.join(' \u00b7 ')));
      li.appendChild(document.createTextNode(' \u2014 ' + g.why));
      $('groups').appendChild(li);
    });
  }).catch(function(e) { failed(String(e && e.message || e)); });
})();
