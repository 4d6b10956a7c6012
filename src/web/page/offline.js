// Served over HTTP the page can be installed and works with the network
// gone: a manifest, and a service worker that keeps its files. Opened from
// disk it needs neither.
if (location.protocol === 'http:' || location.protocol === 'https:') {
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.appendChild(manifest);
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch(() => {
      // Without it the page still works, only not offline.
    });
  }
}
