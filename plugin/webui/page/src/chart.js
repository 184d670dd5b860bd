// Response chart: the headphone correction curve drawn over the picture of
// the selected headphone.
// Owns: document.headphonesChart (made once per page load, when the document
// has loaded), and showing the curve that arrived before it existed
// (window.pendingHeadphoneResponse).
// Expects: Chart.js 2.9.4; the canvas response-curve inside
// chart-container; the style variable --bs-border-color on the body;
// applyHeadphoneResponse (main script), which writes a curve into the chart.

// The plug-in's curve: 1998 points at 20, 30, ... 19990 Hz.
var kResponsePointCount = 1998;
var kResponseStartHz = 20;
var kResponseStepHz = 10;

function createHeadphonesChart() {
  var canvas = document.getElementById('response-curve');
  if (!canvas || typeof Chart === 'undefined' || document.headphonesChart) return;

  var labels = [];
  var points = [];
  for (var i = 0; i < kResponsePointCount; i++) {
    var hz = kResponseStartHz + kResponseStepHz * i;
    labels.push(hz);
    points.push({ x: hz, y: 0 });
  }
  // Read once: the grid keeps this colour when the colour mode changes.
  var borderColor = getComputedStyle(document.body).getPropertyValue('--bs-border-color').trim() ||
    getComputedStyle(document.documentElement).getPropertyValue('--bs-border-color').trim();
  var grid = { color: borderColor, zeroLineColor: borderColor };

  document.headphonesChart = new Chart(canvas.getContext('2d'), {
    type: 'line',
    data: {
      labels: labels,
      datasets: [{
        data: points,
        borderColor: 'rgb(67, 205, 255)',
        borderWidth: 4,
        borderJoinStyle: 'round',
        pointRadius: 0,
        pointHoverRadius: 0,
        fill: false,
        spanGaps: true
      }]
    },
    options: {
      legend: { display: false },
      maintainAspectRatio: false,
      responsive: true,
      scales: {
        xAxes: [{
          type: 'logarithmic',
          ticks: { min: 20, max: 20000, display: false },
          gridLines: grid
        }],
        yAxes: [{
          type: 'linear',
          ticks: { min: -15, max: 15 },
          gridLines: grid
        }]
      }
    }
  });

  var pending = window.pendingHeadphoneResponse;
  if (pending) {
    window.pendingHeadphoneResponse = null;
    applyHeadphoneResponse(pending);
  }
}

window.addEventListener('DOMContentLoaded', createHeadphonesChart);
